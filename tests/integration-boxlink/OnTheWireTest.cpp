// What a box sees of the Box link on the wire when it is slow or busy: every command goes out
// when it is made, whatever is still unanswered, and a box's redirect is its answer.

#include "RealBoxLink.h"
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

using namespace boxlink;
using testsupport::BoxSimProcess;
using nlohmann::json;

namespace {

// What every emulator of these tests runs with, after its boxes.
const std::vector<std::string> emulated { "--content", "127.0.0.1:8080", "--no-ssdp" };

// Wall-clock time, because it is compared with the times in the emulator's log, which another
// process writes; a steady clock has no such common zero.
int64_t unixMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct OnTheWire : ::testing::Test {
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    }

    // zapProgram(105) on a box whose key replies hang, after `held` keys that are still
    // unanswered: the digits reach the box 1, 0, 5, each about 200 ms after the one before.
    static void zapReachesTheBoxOnTime(int held)
    {
        // The fault covers only the key path, and a hanging reply keeps each key request open for
        // as long as the test needs it.
        BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80,fault=hang@/RemoteControl/KeyHandling" }, emulated));
        ASSERT_TRUE(sim.ready()) << sim.startupOutput();
        RealBoxLink link;
        auto& api = link.api();
        api.setStbId(std::string("127.0.0.2"));
        const std::string keyPath = "/RemoteControl/KeyHandling/sendKey";
        for (int i = 0; i < held; ++i)
            api.sendKey("ok");
        // The box takes a few new connections at a time; the rest connect on the system's second try.
        ASSERT_TRUE(link.runUntil([&] { return sim.requests(keyPath).size() == size_t(held); }, 5000));

        // Taken only after all held keys have arrived, so their connection delays don't count
        // towards the digits' times.
        const int64_t calledAt = unixMs();
        api.zapProgram(nullptr, 105);
        ASSERT_TRUE(link.runUntil([&] { return sim.requests(keyPath).size() == size_t(held + 3); }, 3000));
        const std::vector<json> keys = sim.requests(keyPath);
        std::vector<std::string> digits;
        std::vector<int64_t> after;
        // Skips the held keys, which were logged first: with 20 held, the digits are entries 20 to
        // 22.
        for (size_t i = held; i < keys.size(); ++i) {
            digits.push_back(keys[i]["query"]["key"]);
            after.push_back(keys[i]["time"].get<int64_t>() - calledAt);
        }
        EXPECT_EQ(digits, (std::vector<std::string> { "1", "0", "5" }));
        // The first digit waits 200 ms too, so the nth is due n times 200 ms after the call.
        const int64_t expected[] = { 200, 400, 600 };
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_GE(after[i], expected[i] - 5) << "digit " << i;
            EXPECT_LE(after[i], expected[i] + 60) << "digit " << i;
            // The gap is checked as well, since the bounds above alone would let two digits lie
            // 135 to 265 ms apart (395 - 260 and 460 - 195).
            if (i > 0) {
                EXPECT_GE(after[i] - after[i - 1], 150) << "digit " << i;
                EXPECT_LE(after[i] - after[i - 1], 250) << "digit " << i;
            }
        }
        std::printf("with %d keys unanswered, the digits 1, 0, 5 reached the box %lld, %lld and %lld ms after zapProgram\n", held, static_cast<long long>(after.at(0)),
            static_cast<long long>(after.at(1)), static_cast<long long>(after.at(2)));
    }
};

// A box at 127.0.0.9:80 that answers every request with a 302 to the same path on 127.0.0.3,
// on connections that close after one answer (the next test may listen there again).
class RedirectingBox {
public:
    RedirectingBox()
    {
        // Both methods are needed: keys are sent with POST, the requests for days with GET.
        m_server.Get(".*", [](const httplib::Request& request, httplib::Response& response) { redirect(request, response); });
        m_server.Post(".*", [](const httplib::Request& request, httplib::Response& response) { redirect(request, response); });
        m_server.set_keep_alive_max_count(1);
        // Bound here and not in the thread, so bound() has its final value once the constructor
        // returns.
        m_bound = m_server.bind_to_port("127.0.0.9", 80);
        if (m_bound)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server really listens, so the first request finds it and stop() in the
        // destructor has a running server to end.
        while (m_bound && !m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RedirectingBox()
    {
        m_server.stop();
        // There is no thread to join when the bind failed.
        if (m_thread.joinable())
            m_thread.join();
    }
    bool bound() const { return m_bound; }

private:
    static void redirect(const httplib::Request& request, httplib::Response& response)
    {
        response.status = 302;
        // The target includes the query, so a client that followed would repeat the whole request
        // at the other host.
        response.set_header("Location", "http://127.0.0.3" + request.target);
        response.set_content("moved", "text/plain");
    }

    httplib::Server m_server;
    std::thread m_thread;
    bool m_bound = false;
};

}

// The probe has to get a connection of its own: if it queued behind the eight reads, it would run
// into its timeout and answer false.
TEST_F(OnTheWire, AProbeBehindEightHangingVolumeReadsAnswersTrueWithinItsThreeSeconds)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80,fault=hang@/RemoteControl/Volume" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));
    for (int i = 0; i < 8; ++i)
        api.volumeRequest("get", nullptr);
    // Makes sure all eight are open at the box before the probe's time starts.
    ASSERT_TRUE(link.runUntil([&] { return sim.requests("/RemoteControl/Volume/get").size() == 8u; }, 5000));
    const double start = link.engine().clock().nowMs();
    std::optional<bool> inRange;
    double took = 0;
    api.isBoxInRange(
        [&](bool answer) {
            inRange = answer;
            took = link.engine().clock().nowMs() - start;
        },
        std::string("127.0.0.2"));
    // Waits longer than the probe's three seconds, so a late or false answer fails in the checks
    // below with its value shown.
    ASSERT_TRUE(link.runUntil([&] { return inRange.has_value(); }, 5000));
    EXPECT_TRUE(*inRange);
    EXPECT_LT(took, 3000);
    std::printf("with eight volume reads hanging, the probe answered true after %.0f ms\n", took);
}

TEST_F(OnTheWire, ZapDigitsReachAHangingBox200MsApart)
{
    zapReachesTheBoxOnTime(0);
}

TEST_F(OnTheWire, ZapDigitsReachABoxWithTwentyUnansweredKeys200MsApart)
{
    // Twenty held keys would show any limit on parallel requests as digits that arrive late or not
    // at all.
    zapReachesTheBoxOnTime(20);
}

TEST_F(OnTheWire, ABoxsRedirectIsItsAnswerAndNoRequestReachesTheOtherHost)
{
    // The emulator sits at the address the redirect names, so a redirect that was followed would
    // leave an entry in its log.
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.3:80" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RedirectingBox redirecting;
    ASSERT_TRUE(redirecting.bound());
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.9"));

    std::optional<int> status;
    api.sendKey("ok", [&](const engine::HttpReply& reply, const kalvo::Value&) { status = reply.status; });
    std::optional<bool> anyDay;
    api.getAvailableDays([&](bool any) { anyDay = any; });
    ASSERT_TRUE(link.runUntil([&] { return status && anyDay; }));

    // The 302 itself comes back as the reply; for the days it counts as no data, hence false and
    // an empty list.
    EXPECT_EQ(*status, 302);
    EXPECT_FALSE(*anyDay);
    EXPECT_TRUE(api.returnAvailableDays().empty());
    // The message is built only when the check fails, so front() is not called on an empty log.
    EXPECT_TRUE(sim.log().empty()) << sim.log().front().dump();
}

TEST_F(OnTheWire, AKeyWithNoChosenBoxSendsNothingAndOnWifiShowsNothing)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    // Establishes the premise: this address stands for no chosen box.
    ASSERT_EQ(link.saveData().stbActive, "000.000.000.000");
    bool called = false;
    api.sendKey("ok", [&](const engine::HttpReply&, const kalvo::Value&) { called = true; });
    ASSERT_TRUE(link.runUntil([&] { return link.http().inFlight() == 0; }, 2000));
    // The count may already be zero at the first check, so some time is left for a callback or
    // alert that comes late.
    link.runFor(50);
    EXPECT_FALSE(called);
    EXPECT_TRUE(link.engine().native().alerts().empty());
    EXPECT_TRUE(sim.log().empty());
}

// The box has data for days 0 to 7, eight in all, and the list must still end at day 6.
TEST_F(OnTheWire, ABoxWithDataOnDaySevenStillListsDaysUpToSix)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80" }, emulated, { "--days-back", "0", "--days-ahead", "7" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));
    std::optional<bool> anyDay;
    api.getAvailableDays([&](bool any) { anyDay = any; });
    ASSERT_TRUE(link.runUntil([&] { return anyDay.has_value(); }));
    EXPECT_TRUE(*anyDay);
    std::vector<int> days;
    for (auto& day : api.returnAvailableDays())
        days.push_back(day.whatDay);
    EXPECT_EQ(days, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    // Counts every range request the box logged, including those for days that don't end up in the
    // list.
    EXPECT_EQ(sim.requests("/EPG/Programs/getRange").size(), 14u) << "the probe of day 7 only ends the run";
}
