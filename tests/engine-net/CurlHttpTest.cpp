/*
 * Drives the HTTP client over real sockets against a loopback server, and checks both the reply
 * the caller gets and the requests the server recorded. Tests that need one reply use fetch, which
 * sends and then turns the loop until the callback has run; tests about order, cancelling or many
 * requests call http.send themselves and turn the loop with runUntil. Two tests call wait and
 * transfer by hand, to stop where a reply has come in but its callback has not run. Callbacks
 * write to the test's locals by reference, so those locals must last until the callback has run or
 * the request is gone.
 */
#include "HttpFixture.h"

#include <fstream>
#include <optional>
#include <thread>

using engine::HttpMethod;
using engine::HttpReply;
using engine::HttpRequest;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, just like an empty file; filesIn tells
    // the two apart.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

std::vector<std::string> filesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives its entries in no set order, so they are sorted to let a test
    // compare the whole list at once.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder for downloads, removed afterwards.
struct ScratchDir {
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for several folders within one process.
    ScratchDir()
        : path(std::filesystem::temp_directory_path() / ("kalvo-net-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    inline static int counter = 0;
    std::filesystem::path path;
};

}

using CurlHttpTest = HttpFixture;

TEST_F(CurlHttpTest, a_reply_brings_status_and_body_and_the_request_its_query_and_headers)
{
    const HttpReply reply = fetch({
        .url = server.url("/echo?channelId=tvp%2B1&time=1768478400"),
        .headers = { { "Content-Type", "application/x-www-form-urlencoded" }, { "X-Box", "kalvo" } },
    });
    EXPECT_FALSE(reply.isError) << reply.errorMessage;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "hello");

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The server stores decoded values: %2B arrives as a plus sign. Had the client escaped the
    // address again, the value here would still read tvp%2B1.
    EXPECT_EQ(seen[0].params.find("channelId")->second, "tvp+1");
    EXPECT_EQ(seen[0].params.find("time")->second, "1768478400");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].headers.find("X-Box")->second, "kalvo");
}

TEST_F(CurlHttpTest, an_http_error_status_is_a_reply_not_a_network_failure)
{
    for (int status : { 404, 500 }) {
        const HttpReply reply = fetch(get(server.url("/status/" + std::to_string(status))));
        // isError is kept for transfers that failed; a 404 or 500 is a complete exchange, so its
        // status and body come through as they are.
        EXPECT_FALSE(reply.isError);
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, "status " + std::to_string(status));
    }
}

TEST_F(CurlHttpTest, a_post_says_its_length_even_when_empty_and_never_expects_a_continue)
{
    // libcurl can add "Expect: 100-continue" to larger posts by itself and then hold the body back
    // for the server's go-ahead. The 4000-byte body is there to bring that out, the empty one to
    // check for an explicit length of 0.
    for (const std::string& body : { std::string(), std::string(4000, 'k') }) {
        const HttpReply reply = fetch({ .method = HttpMethod::post, .url = server.url("/echo?key=channel_up"), .body = body });
        EXPECT_EQ(reply.status, 200);
    }
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].headers.find("Content-Length")->second, "0");
    EXPECT_EQ(seen[1].headers.find("Content-Length")->second, "4000");
    EXPECT_EQ(seen[1].body, std::string(4000, 'k'));
    for (auto& s : seen)
        EXPECT_EQ(s.headers.count("Expect"), 0u);
}

TEST_F(CurlHttpTest, network_failures_are_errors_apart_from_any_status)
{
    struct Case {
        const char* what;
        std::string url;
        // Stays well below the 20000 ms time-out of the request, so a failure that is merely the
        // time-out running down cannot pass for the one the case is about.
        double atMostMs;
        bool followRedirects = false;
    };
    const std::vector<Case> cases = {
        { "refused, at once, long before the time-out", "http://127.0.0.1:" + std::to_string(closedPort()) + "/Main/State/get", 2000 },
        { "cut off in the middle of the body", server.url("/cut"), 2000 },
        { "the no-box address, which the system takes for this machine", "http://000.000.000.000:" + std::to_string(server.port()) + "/echo", 2000 },
        { "not a web address", "file:///etc/hostname", 2000 },
        { "redirected away from the web", server.url("/redirect?to=file:///etc/hostname"), 2000, true },
    };
    for (const Case& c : cases) {
        bool calledInsideSend = false;
        // True until send has returned. The callback copies it, so a failure reported from within
        // send, before the caller even has its request id, shows up as calledInsideSend.
        bool sending = true;
        std::optional<HttpReply> reply;
        const double start = clock.nowMs();
        http.send({ .url = c.url, .timeoutMs = 20000, .followRedirects = c.followRedirects }, [&](const HttpReply& r) {
            calledInsideSend = sending;
            reply = r;
        });
        sending = false;
        ASSERT_TRUE(runUntil([&] { return reply.has_value(); })) << c.what;
        EXPECT_FALSE(calledInsideSend) << c.what;
        EXPECT_TRUE(reply->isError) << c.what;
        EXPECT_FALSE(reply->errorMessage.empty()) << c.what;
        EXPECT_TRUE(reply->body.empty()) << c.what;
        EXPECT_LT(clock.nowMs() - start, c.atMostMs) << c.what;
    }
    EXPECT_EQ(server.seen().size(), 2u) << "only the cut-off reply and the redirect reach the server";
}

TEST_F(CurlHttpTest, a_silent_server_times_out_after_the_requests_time_out)
{
    const double start = clock.nowMs();
    const HttpReply reply = fetch({ .url = server.url("/hold"), .timeoutMs = 300 });
    const double took = clock.nowMs() - start;
    EXPECT_TRUE(reply.isError);
    // The lower bound leaves 10 ms for a timer that fires slightly early; the upper one only has
    // to show that the request's own time-out ended the wait.
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 3000);
}

TEST_F(CurlHttpTest, requests_to_a_host_with_twenty_unanswered_ones_go_out_at_once)
{
    // These stay unanswered for the whole test, so nothing has to be done with a reply and the
    // callback may be null.
    for (int i = 0; i < 20; ++i)
        http.send({ .url = server.url("/hold") }, nullptr);
    // The server takes a few connections at a time; the others connect on the system's second try.
    ASSERT_TRUE(runUntil([&] { return server.seen().size() == 20; }));
    // The clock starts once all twenty have arrived, so the time they took to connect is not
    // counted against the new request.
    const double start = clock.nowMs();
    const HttpReply reply = fetch({ .url = server.url("/echo"), .timeoutMs = 3000 });
    EXPECT_FALSE(reply.isError) << reply.errorMessage;
    EXPECT_EQ(reply.body, "hello");
    // A request queued behind the held ones would run into its 3000 ms time-out; 500 ms leaves no
    // room for such a wait.
    EXPECT_LT(clock.nowMs() - start, 500);
    EXPECT_EQ(server.seen().size(), 21u);
}

TEST_F(CurlHttpTest, downloads_share_six_connections_to_a_host_and_time_out_counted_from_the_sending)
{
    ScratchDir dir;
    int done = 0;
    for (int i = 0; i < 8; ++i)
        http.send({ .url = server.url("/hold?n=" + std::to_string(i)), .downloadTo = dir.path / ("held" + std::to_string(i)) }, [&](const HttpReply&) { ++done; });
    // A seventh download to the same host waits, and its time-out runs while it waits.
    const double start = clock.nowMs();
    // The server would answer /bytes/10 at once, so an error after about 300 ms can only come from
    // waiting for a connection. Of the eight downloads before it, six hold connections and two are
    // queued as well.
    const HttpReply waited = fetch({ .url = server.url("/bytes/10"), .timeoutMs = 300, .downloadTo = dir.path / "waited" });
    const double took = clock.nowMs() - start;
    EXPECT_TRUE(waited.isError);
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(server.seen().size(), 6u) << "only six downloads reached the host";
    // A request that is not a download does not wait for them.
    EXPECT_EQ(fetch(get(server.url("/echo"))).body, "hello");

    // Ends the six held replies, which frees their connections for the two queued downloads; all
    // eight callbacks then run.
    server.release();
    ASSERT_TRUE(runUntil([&] { return done == 8; }));
    // Six held downloads, the one /echo and the two that had been queued. The download that timed
    // out is missing because it had not left the client.
    EXPECT_EQ(server.seen().size(), 6u + 1u + 2u);
}

TEST_F(CurlHttpTest, a_redirect_is_the_reply_unless_the_request_follows_redirects)
{
    const std::string to = server.url("/echo");
    // The target is percent-encoded so that it travels as a single query value, whatever reserved
    // characters it holds.
    const HttpReply kept = fetch(get(server.url("/redirect?to=" + engine::percentEncode(to))));
    EXPECT_FALSE(kept.isError);
    EXPECT_EQ(kept.status, 302);
    ASSERT_EQ(server.seen().size(), 1u) << "the address it points to is not asked";

    const HttpReply followed = fetch({ .url = server.url("/redirect?to=" + engine::percentEncode(to)), .followRedirects = true });
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "hello");
    // One request from the first fetch and two from the second, the redirect and its target, so
    // the target is at index 2.
    ASSERT_EQ(server.seen().size(), 3u);
    EXPECT_EQ(server.seen()[2].path, "/echo");
}

TEST_F(CurlHttpTest, a_cancelled_request_never_calls_back)
{
    bool called = false;
    const auto id = http.send(get(server.url("/hold")), [&](const HttpReply&) { called = true; });
    // Waiting for the server to have the request makes sure the cancel meets one already on the
    // wire, not one still to be sent.
    ASSERT_TRUE(runUntil([&] { return !server.seen().empty(); }));
    http.cancel(id);
    http.cancel(id); // twice is harmless
    // The count drops within cancel itself; the loop has not been turned in between.
    EXPECT_EQ(http.inFlight(), 0u);
    server.release();
    // The condition is never true, so this simply turns the loop for 100 ms after the server was
    // released, which gives a late reply its chance to call back. The false it returns is
    // expected.
    runUntil([] { return false; }, 100);
    EXPECT_FALSE(called);
}

TEST_F(CurlHttpTest, a_request_finished_but_not_yet_delivered_can_still_be_cancelled)
{
    enum class Canceller { owner, otherCallback };
    for (Canceller canceller : { Canceller::owner, Canceller::otherCallback }) {
        int calls = 0;
        // Callbacks hold this array by reference and read it when they run, by which time both ids
        // are filled in; the index is copied because the loop variable is gone by then.
        engine::RequestId ids[2] = {};
        for (int i = 0; i < 2; ++i)
            ids[i] = http.send(get(server.url("/echo")), [&, i](const HttpReply&) {
                ++calls;
                if (canceller == Canceller::otherCallback)
                    http.cancel(ids[1 - i]);
            });

        // Both replies in, none delivered yet.
        const double end = clock.nowMs() + 5000;
        // Turning the loop would also deliver, so the transfers are moved on by hand until both
        // replies are counted as ready.
        while (http.readyCount() < 2 && clock.nowMs() < end) {
            http.wait({}, 10);
            http.transfer();
        }
        ASSERT_EQ(http.readyCount(), 2u);
        if (canceller == Canceller::owner)
            http.cancel(ids[1]);
        http.deliver();
        // With the owner cancelling, ids[1] is dropped beforehand and ids[0] calls back. With a
        // callback cancelling, whichever runs first drops the other, so deliver has to cope with
        // its pending replies shrinking while it works through them.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(http.inFlight(), 0u);
        EXPECT_EQ(http.readyCount(), 0u);
    }
}

TEST_F(CurlHttpTest, destroying_the_client_drops_its_requests_without_callbacks)
{
    // Declared outside the block so that it outlives the client; a callback made during
    // destruction could still set it and be noticed.
    bool called = false;
    {
        engine::CurlHttp client;
        client.send(get(server.url("/hold")), [&](const HttpReply&) { called = true; });
        client.send(get(server.url("/echo")), [&](const HttpReply&) { called = true; });
        // Up to 20 waits of 10 ms bring the /echo reply in while /hold stays open, so the
        // destructor meets a finished, undelivered request as well as one still running.
        for (int i = 0; i < 20 && client.readyCount() == 0; ++i) {
            client.wait({}, 10);
            client.transfer();
        }
    }
    EXPECT_FALSE(called);
}

TEST_F(CurlHttpTest, a_chain_of_requests_each_sent_by_the_last_ones_callback_shares_one_connection)
{
    constexpr int chainLength = 50;
    int replies = 0;
    // A std::function, because the callback has to name the function it belongs to. It is captured
    // by reference, so it must stay in scope until runUntil has seen the last reply.
    std::function<void()> next = [&] {
        http.send(get(server.url("/echo?n=" + std::to_string(replies))), [&](const HttpReply& reply) {
            EXPECT_EQ(reply.body, "hello");
            if (++replies < chainLength)
                next();
        });
    };
    next();
    ASSERT_TRUE(runUntil([&] { return replies == chainLength; }));
    EXPECT_EQ(server.seen().size(), size_t(chainLength));
    // One connection for 50 requests means that the connection of a finished reply is free again
    // by the time its callback runs and sends the next.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(CurlHttpTest, a_request_goes_on_an_open_connection_before_send_returns)
{
    // A key press: its request is on the wire before the rest of the press (its sound, the
    // frame it redraws) runs, not at the loop's next turn.
    ASSERT_FALSE(fetch(get(server.url("/echo"))).isError);
    bool answered = false;
    http.send(get(server.url("/echo?key=ok")), [&](const HttpReply&) { answered = true; });
    // Allows up to 200 sleeps of 5 ms, about a second, for the server to record the request. The
    // earlier fetch left a connection open for it to go out on.
    for (int i = 0; i < 200 && server.seen().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the loop is not turned
    ASSERT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(server.seen().back().params.find("key")->second, "ok");
    EXPECT_EQ(server.connectionCount(), 1u);
    ASSERT_TRUE(runUntil([&] { return answered; }));
}

TEST_F(CurlHttpTest, requests_side_by_side_all_come_back)
{
    constexpr int count = 20;
    int replies = 0;
    for (int i = 0; i < count; ++i)
        http.send(get(server.url("/bytes/" + std::to_string(1000 + i))), [&, i](const HttpReply& reply) {
            // Each request asks for its own size, 1000 to 1019 bytes, so a body handed to the
            // wrong callback is noticed.
            EXPECT_EQ(reply.body.size(), size_t(1000 + i));
            ++replies;
        });
    EXPECT_EQ(http.inFlight(), size_t(count));
    ASSERT_TRUE(runUntil([&] { return replies == count; }));
    EXPECT_EQ(http.inFlight(), 0u);
}

TEST_F(CurlHttpTest, idle_connections_are_reused_by_the_next_requests_side_by_side)
{
    constexpr int count = 4;
    int replies = 0;
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < count; ++i)
            http.send({ .url = server.url("/bytes/100") }, [&](const HttpReply&) { ++replies; });
        // The whole round must be back before the next starts, as a connection still in use could
        // not be taken over. The totals waited for are 4, 8 and 12.
        ASSERT_TRUE(runUntil([&] { return replies == round * count; }));
    }
    EXPECT_EQ(server.seen().size(), size_t(3 * count));
    // The first round opens four connections and the other two rounds open none, though twelve
    // requests were made.
    EXPECT_EQ(server.connectionCount(), size_t(count));
}

TEST_F(CurlHttpTest, a_body_beyond_the_bound_is_dropped_without_an_error)
{
    for (const char* path : { "/bytes/5000", "/chunked/5000" }) {
        const HttpReply reply = fetch({ .url = server.url(path), .maxBodyBytes = 4096 });
        EXPECT_TRUE(reply.bodyTooLarge) << path;
        EXPECT_FALSE(reply.isError) << path;
        EXPECT_TRUE(reply.body.empty()) << path;
        EXPECT_EQ(reply.status, 200) << path;
    }
    // The bound is inclusive: a body of exactly 4096 bytes is kept whole, while 5000 bytes lose
    // the entire body, not just the excess.
    const HttpReply atTheBound = fetch({ .url = server.url("/chunked/4096"), .maxBodyBytes = 4096 });
    EXPECT_FALSE(atTheBound.bodyTooLarge);
    EXPECT_EQ(atTheBound.body.size(), 4096u);
}

TEST_F(CurlHttpTest, a_body_not_wanted_is_dropped_and_a_long_one_is_not_read_to_its_end)
{
    // 5 MB is read no further than its first 64 KiB; the reply still counts, with its status.
    for (const char* path : { "/bytes/5000", "/chunked/5000", "/bytes/5000000", "/chunked/5000000" }) {
        // A bound of 0 means that the body is not wanted, so dropping it does not set bodyTooLarge
        // as exceeding a bound of 4096 does.
        const HttpReply reply = fetch({ .url = server.url(path), .maxBodyBytes = 0 });
        EXPECT_FALSE(reply.isError) << path << ": " << reply.errorMessage;
        EXPECT_FALSE(reply.bodyTooLarge) << path;
        EXPECT_TRUE(reply.body.empty()) << path;
        EXPECT_EQ(reply.status, 200) << path;
    }
    // An ordinary request afterwards still gets its full body, so breaking off the long ones
    // leaves the client usable.
    EXPECT_EQ(fetch({ .url = server.url("/bytes/10") }).body.size(), 10u);
}

TEST_F(CurlHttpTest, a_download_reaches_its_file_only_on_a_complete_2xx_reply)
{
    struct Case {
        const char* path;
        size_t maxBodyBytes;
        // No value means that the old file must survive. That differs from 0, where a complete
        // empty reply replaces the old picture with an empty file.
        std::optional<size_t> savedBytes;
        std::optional<int> timeoutMs;
    };
    const Case cases[] = {
        { "/bytes/100000", 1u << 20, 100000, {} },
        { "/bytes/0", 1u << 20, 0, {} },
        { "/status/404", 1u << 20, std::nullopt, {} },
        { "/cut", 1u << 20, std::nullopt, {} },
        { "/bytes/100000", 1000, std::nullopt, {} },
        { "/hold", 1u << 20, std::nullopt, 200 },
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const auto target = dir.path / "tvp1.png";
        // The temporary stream closes at the end of the statement, so the old content is on disk
        // before the download starts.
        std::ofstream(target) << "old picture";
        const HttpReply reply = fetch({ .url = server.url(c.path), .timeoutMs = c.timeoutMs, .downloadTo = target, .maxBodyBytes = c.maxBodyBytes });
        EXPECT_EQ(filesIn(dir.path), std::vector<std::string> { "tvp1.png" }) << c.path << ": a temporary file was left behind";
        const std::string saved = readFile(target);
        if (c.savedBytes) {
            EXPECT_EQ(reply.file, target) << c.path;
            EXPECT_TRUE(reply.body.empty()) << c.path;
            EXPECT_EQ(saved.size(), *c.savedBytes) << c.path;
            // The server fills these bodies with the letter x, so the count shows that the saved
            // bytes are the reply and hold nothing of the old picture.
            EXPECT_EQ(size_t(std::count(saved.begin(), saved.end(), 'x')), *c.savedBytes) << c.path;
        } else {
            EXPECT_TRUE(reply.file.empty()) << c.path;
            EXPECT_EQ(saved, "old picture") << c.path;
        }
    }
}

TEST_F(CurlHttpTest, a_download_refused_by_the_server_brings_its_answer_as_the_body)
{
    ScratchDir dir;
    const HttpReply reply = fetch({ .url = server.url("/status/404"), .downloadTo = dir.path / "logo.png" });
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "status 404");
    // The 404 text goes to the body alone; no target file is made, not even an empty one.
    EXPECT_TRUE(filesIn(dir.path).empty());
}

TEST_F(CurlHttpTest, a_download_into_a_missing_folder_fails_cleanly)
{
    ScratchDir dir;
    const HttpReply reply = fetch({ .url = server.url("/bytes/10"), .downloadTo = dir.path / "missing" / "logo.png" });
    EXPECT_TRUE(reply.isError);
    EXPECT_TRUE(reply.file.empty());
    // The listing would also show folders, so this checks that the client did not create the
    // missing one.
    EXPECT_TRUE(filesIn(dir.path).empty());
}
