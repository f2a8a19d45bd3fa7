// Peers that misbehave on purpose, against the real HTTP client, the real UDP socket and the
// real loop: every request still ends (by its own time-out at the latest), the loop keeps
// turning meanwhile, memory stays bounded, and nothing odd reaches the saved state.

#include "RawServer.h"
#include "RealBoxLink.h"
#include "SsdpPeer.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The process's resident memory in KiB. Under AddressSanitizer freed memory is held back in
// quarantine, so resident memory says nothing about what is kept: nothing is measured there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool measuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool measuresMemory = false;
#else
constexpr bool measuresMemory = true;
#endif
#else
constexpr bool measuresMemory = true;
#endif

long residentKiB()
{
    if (!measuresMemory)
        return 0;
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

class HostilePeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "needs a private network namespace (scripts/netns-run)";
        link = std::make_unique<boxlink::RealBoxLink>();
        // A watchdog on the loop: the longest time between two of its 10 ms timer firings.
        watchdog = link->engine().scheduler().every(10, 0, [this](int) {
            const double now = link->engine().clock().nowMs();
            if (lastTurn > 0)
                longestGapMs = std::max(longestGapMs, now - lastTurn);
            lastTurn = now;
        });
    }
    void TearDown() override
    {
        watchdog.cancel();
        link.reset();
    }

    // One request to the peer with its own time-out, the loop turned until it ends.
    engine::HttpReply fetch(int port, int timeoutMs, size_t maxBodyBytes, double& tookMs)
    {
        std::optional<engine::HttpReply> reply;
        const double start = link->engine().clock().nowMs();
        link->http().send({ .url = "http://127.0.0.2:" + std::to_string(port) + "/Main/State/get", .timeoutMs = timeoutMs, .maxBodyBytes = maxBodyBytes },
            [&](const engine::HttpReply& got) { reply = got; });
        EXPECT_TRUE(link->runUntil([&] { return reply.has_value(); }, timeoutMs + 5000));
        tookMs = link->engine().clock().nowMs() - start;
        return reply.value_or(engine::HttpReply { .isError = true });
    }

    nlohmann::json savedDocument()
    {
        std::ifstream in(link->engine().files().path("data.js", engine::BaseDir::documents));
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }

    std::unique_ptr<boxlink::RealBoxLink> link;
    engine::TimerHandle watchdog;
    double lastTurn = 0;
    double longestGapMs = 0;
};

const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

TEST_F(HostilePeerTest, EveryBrokenAnswerEndsTheRequestAndTheLoopKeepsTurning)
{
    struct Case {
        const char* what;
        RawServer::Handler handler;
        int timeoutMs;
        double endsBeforeMs; // the request ended before this (its time-out, at the latest)
    };
    const Case cases[] = {
        { "a body that never ends",
            [](int fd, RawServer& server) {
                const std::string block(64 * 1024, 'x');
                if (!RawServer::send(fd, okHead + "\r\n"))
                    return;
                while (!server.stopping() && RawServer::send(fd, block)) {
                }
            },
            3000, 3000 + 500 },
        { "a body that drips a byte a second",
            [](int fd, RawServer& server) {
                if (!RawServer::send(fd, okHead + "Content-Length: 1000\r\n\r\n"))
                    return;
                for (int i = 0; i < 1000 && !server.stopping(); ++i) {
                    if (!RawServer::send(fd, "{"))
                        return;
                    for (int wait = 0; wait < 10 && !server.stopping(); ++wait)
                        std::this_thread::sleep_for(100ms);
                }
            },
            2500, 2500 + 500 },
        { "a reset in the middle of the body",
            [](int fd, RawServer& server) {
                RawServer::send(fd, okHead + "Content-Length: 100000\r\n\r\n" + std::string(5000, 'x'));
                std::this_thread::sleep_for(50ms);
                server.reset(fd);
            },
            5000, 1000 },
        { "a broken chunked encoding",
            [](int fd, RawServer&) { RawServer::send(fd, okHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nZZZ\r\nnot a chunk\r\n"); },
            5000, 1000 },
        { "an answer with 10,000 headers",
            [](int fd, RawServer&) {
                std::string answer = okHead;
                for (int i = 0; i < 10000; ++i)
                    answer += "X-Padding-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
                answer += "Content-Length: 17\r\n\r\n{\"standby\":false}";
                RawServer::send(fd, answer);
            },
            5000, 2000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server("127.0.0.2", 0, c.handler);
        longestGapMs = 0;
        lastTurn = 0;
        const long before = residentKiB();
        double tookMs = 0;
        const engine::HttpReply reply = fetch(server.port(), c.timeoutMs, 1u << 20, tookMs);
        EXPECT_LT(tookMs, c.endsBeforeMs);
        // What a body that was cut, endless or broken gave is not taken as an answer.
        if (!reply.isError && !reply.bodyTooLarge) {
            EXPECT_EQ(reply.body, "{\"standby\":false}") << reply.status;
        }
        EXPECT_LT(longestGapMs, 200);

        // The address probe over the Box link: an answer or false, within its 3 s.
        std::optional<bool> inRange;
        const double start = link->engine().clock().nowMs();
        link->api().isBoxInRange([&](bool answer) { inRange = answer; }, "127.0.0.2:" + std::to_string(server.port()));
        EXPECT_TRUE(link->runUntil([&] { return inRange.has_value(); }, 3000 + 2000));
        EXPECT_LT(link->engine().clock().nowMs() - start, 3000 + 500);
        // The probe reads up to the client's whole body bound before it gives up on a body
        // that never ends, and a turn then takes longer while the machine is busy.
        EXPECT_LT(longestGapMs, 500);
        // Bodies are bounded (a megabyte above, the client's own bound for the probe).
        EXPECT_LT(residentKiB() - before, 64 * 1024);
    }
    EXPECT_TRUE(savedDocument().is_null() || savedDocument()["stbList"].empty());
}

// A flood from a peer on the search's port, 1,000 datagrams a second: odd LOCATIONs, 10 KB
// headers, and more boxes than any home has.
std::string floodDatagram(int i)
{
    const std::string head = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:kalvo:RemoteControlServer:1\r\n";
    switch (i % 10) {
    case 0: return head + "LOCATION: http://[::1]/description.xml\r\n\r\n";
    case 1: return head + "LOCATION: http://user:secret@127.0.0.9/description.xml\r\n\r\n";
    case 2: return head + "X-Junk: " + std::string(10 * 1024, 'j') + "\r\nLOCATION: http://" + std::string(300, 'h') + "/description.xml\r\n\r\n";
    case 3: return head + "LOCATION: http://" + (i % 20 == 3 ? "000.000.000.000" : i % 30 == 13 ? "0" : "%31%32%37.0.0.1") + "/description.xml\r\n\r\n";
    default: // a plausible box, a new one each time
        return head + "LOCATION: http://10.77." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":80/description.xml\r\n\r\n";
    }
}

TEST_F(HostilePeerTest, AnSsdpFloodSavesOnlyPlausibleBoxesAndAtMost64)
{
    link->engine().console().keepLines = true;
    SsdpPeer flood(floodDatagram, 0, 1ms);
    const long before = residentKiB();
    std::optional<kalvo::ScanReport> end;
    int answers = 0;
    link->api().scanForBox([&](const kalvo::ScanReport& report) {
        if (report.scanFinished)
            end = report;
        else
            ++answers;
    });
    EXPECT_TRUE(link->runUntil([&] { return end.has_value(); }, 12000 + 3000));
    EXPECT_GT(flood.sent(), 5000);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->counter, answers);
    EXPECT_LT(longestGapMs, 200);
    EXPECT_LT(residentKiB() - before, 64 * 1024);

    const nlohmann::json saved = savedDocument();
    ASSERT_TRUE(saved.is_object());
    EXPECT_GT(saved["stbList"].size(), 0u);
    EXPECT_LE(saved["stbList"].size(), 64u);
    std::set<std::string> ips;
    for (const auto& entry : saved["stbList"]) {
        const std::string ip = entry["ip"];
        EXPECT_TRUE(ip.starts_with("10.77.")) << ip;
        EXPECT_LE(ip.size(), 15u);
        ips.insert(ip);
    }
    EXPECT_EQ(ips.size(), saved["stbList"].size());
    EXPECT_TRUE(link->engine().console().contains("more than 64 boxes")) << answers << " answers, " << flood.sent() << " sent, " << saved["stbList"].size() << " saved";
}

// An address given to the Box link or to kalvo-cli reaches the host it shows, or none: every
// number below has a listener at the host it shows and one at the host a resolver reads in it
// (octal, hexadecimal, fewer parts; 0.0.0.0, which the system takes for this machine).
TEST_F(HostilePeerTest, AnAddressReachesTheHostItShowsOrNoneAtAll)
{
    std::mutex mutex;
    std::vector<std::string> reached;
    std::vector<std::unique_ptr<RawServer>> listeners;
    for (const std::string host : { "127.0.0.1", "127.0.0.8", "127.0.0.9", "127.0.0.10", "127.0.0.11" }) {
        listeners.push_back(std::make_unique<RawServer>(host, 80, [&, host](int fd, RawServer&) {
            {
                std::lock_guard lock(mutex);
                reached.push_back(host);
            }
            RawServer::send(fd, okHead + "Content-Length: 17\r\n\r\n{\"standby\":false}");
        }));
    }
    auto takeReached = [&] {
        std::lock_guard lock(mutex);
        return std::exchange(reached, {});
    };
    struct Case {
        const char* given;
        const char* reaches; // by the Box link (a probe, then a key); none: no listener at all
        int cliExit;         // of kalvo-cli probe, which reaches the same host when it exits 0
    };
    const Case cases[] = {
        { "127.0.0.10", "127.0.0.10", 0 },
        { "127.000.000.010", "127.0.0.10", 2 }, // octal: 127.0.0.8
        { "127.0.0.010", "127.0.0.10", 2 },
        { "127.000.000.011:80", "127.0.0.11", 2 }, // octal: 127.0.0.9
        { "0x7f.0.0.11", nullptr, 2 },             // hexadecimal: 127.0.0.11
        { "127.11", nullptr, 2 },                  // 127.0.0.11
        { "2130706443", nullptr, 2 },              // 127.0.0.11
        { "000.000.000.000", nullptr, 2 },         // 0.0.0.0: this machine
        { "0.0.0.0", nullptr, 2 },
    };
    const auto documents = std::filesystem::temp_directory_path() / ("kalvo-addresses-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::optional<bool> inRange;
        link->api().isBoxInRange([&](bool answer) { inRange = answer; }, std::string(c.given));
        ASSERT_TRUE(link->runUntil([&] { return inRange.has_value(); }, 5000));
        EXPECT_EQ(*inRange, c.reaches != nullptr);
        link->api().setStbId(std::string(c.given));
        link->api().sendKey("ok");
        EXPECT_TRUE(link->runUntil([&] { return link->http().inFlight() == 0; }, 5000));
        const std::vector<std::string> expected = c.reaches ? std::vector<std::string> { c.reaches, c.reaches } : std::vector<std::string> {};
        EXPECT_EQ(takeReached(), expected);

        int errors[2];
        ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
        const pid_t cli = testsupport::spawn({ KALVO_CLI_PROGRAM, "probe", c.given, "--documents", documents.string() }, { .standardOutput = errors[1], .standardError = errors[1] });
        ::close(errors[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        ::close(errors[0]);
        int status = 0;
        ::waitpid(cli, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), c.cliExit) << said;
        EXPECT_EQ(takeReached(), c.cliExit == 0 ? std::vector<std::string> { c.reaches } : std::vector<std::string> {}) << said;
        if (c.cliExit == 2 && c.reaches)
            EXPECT_NE(said.find(std::string(c.reaches)), std::string::npos) << said; // the decimal host is named
    }
    std::filesystem::remove_all(documents);
}

}
