/*
 * Drives the scripted HTTP client on a virtual clock. A test sets rules with when(), sends a
 * request, moves the scheduler forward and looks at the reply that the fixture's callback stored.
 * No reply can show up between two advances, so delays and time-outs are checked to the
 * millisecond. The download test also writes real files, in a temporary folder.
 */
#include "engine/net/ScriptedHttp.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using engine::HttpReply;
using engine::ScriptedHttp;

namespace {

struct ScriptedHttpTest : testing::Test {
    engine::VirtualClock clock;
    engine::Scheduler scheduler { clock };
    ScriptedHttp http { scheduler };
    std::optional<HttpReply> reply;

    engine::RequestId send(engine::HttpRequest request)
    {
        // Each reply overwrites the last one, so a test that sends several requests sees the
        // newest and must reset the field before checking that nothing has come.
        return http.send(std::move(request), [this](const HttpReply& r) { reply = r; });
    }
};

}

TEST_F(ScriptedHttpTest, the_newest_matching_rule_answers_after_its_delay_never_inside_send)
{
    http.when("/Main/State/get", ScriptedHttp::ok("{\"standby\":false}"));
    // Same path as the rule above, but added later, so its 500 wins over the 200. With a delay of
    // 40 ms there is still nothing at 39, and the reply is there at 40.
    http.when("/Main/State/get", ScriptedHttp::reply(500, "busy", 40));
    send({ .url = "http://192.168.1.20/Main/State/get" });
    EXPECT_FALSE(reply);
    scheduler.advance(39);
    EXPECT_FALSE(reply);
    scheduler.advance(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply->body, "busy");
    EXPECT_TRUE(http.pending().empty());
}

TEST_F(ScriptedHttpTest, an_unanswered_request_times_out_at_its_own_time_out_or_the_default)
{
    for (std::optional<int> timeoutMs : { std::optional<int>(3000), std::optional<int>() }) {
        // Without this the error from the first round would still be there and the check just
        // before the limit would fail. In that round the limit is 3000: nothing at 2999, an error
        // at 3000.
        reply.reset();
        send({ .url = "http://192.168.1.20/Main/State/get", .timeoutMs = timeoutMs });
        const double limit = timeoutMs.value_or(ScriptedHttp::defaultTimeoutMs);
        scheduler.advance(limit - 1);
        EXPECT_FALSE(reply);
        scheduler.advance(1);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->isError);
    }
}

TEST_F(ScriptedHttpTest, a_cancelled_request_never_calls_back_even_with_its_answer_on_the_way)
{
    http.when("/sendKey", ScriptedHttp::ok("", 100));
    const auto id = send({ .url = "http://192.168.1.20/RemoteControl/KeyHandling/sendKey?key=ok" });
    scheduler.advance(50);
    // Cancelled at 50 ms, when the answer due at 100 ms is already scheduled. The request stays in
    // sent(), marked as cancelled.
    http.cancel(id);
    scheduler.advance(60000);
    EXPECT_FALSE(reply);
    EXPECT_TRUE(http.sent()[0].cancelled);
}

TEST_F(ScriptedHttpTest, a_download_lands_in_its_file_only_on_a_2xx_as_with_the_real_client)
{
    // The process id keeps test processes that run side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kalvo-scripted-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    http.when("/logo/black/tvp1.png", ScriptedHttp::ok("PNG"));
    http.when("/logo/black/none.png", ScriptedHttp::reply(404, "missing"));

    send({ .url = "http://content/xmltv/logo/black/tvp1.png", .downloadTo = dir / "tvp1.png" });
    scheduler.advance(1);
    EXPECT_EQ(reply->file, dir / "tvp1.png");
    EXPECT_TRUE(reply->body.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "tvp1.png"));

    send({ .url = "http://content/xmltv/logo/black/none.png", .downloadTo = dir / "none.png" });
    scheduler.advance(1);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body, "missing");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));

    // The rule would answer with success, but the target's folder does not exist, so the file
    // cannot be written and the reply turns into an error.
    send({ .url = "http://content/xmltv/logo/black/tvp1.png", .downloadTo = dir / "missing-folder" / "tvp1.png" });
    scheduler.advance(1);
    EXPECT_TRUE(reply->isError);
    std::filesystem::remove_all(dir);
}
