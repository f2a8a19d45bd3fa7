// The guide end to end where the box keeps the user waiting or says no: the details popup under
// a box that answers programme requests in 300 ms and under one that stops answering them, closed
// by touch on an iPhone (it has no back key); the "następne" tab's row opening the programme it
// shows; the timeline after five details openings; the apps of a category the box does not
// report, and an app the box refuses to open. The test switches the emulator's faults at the
// script's "hold" lines. Screenshots in SHOTS_DIR.

#include "e2e-faults/PilotProcess.h"
#include "e2e-guide/PilotRun.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace guiderun;

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct WaitingRun : ::testing::TestWithParam<Phone> {
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    }
    const Phone& p() const { return GetParam(); }
    std::string shot(const std::string& name) const { return "waiting-" + p().device + "-" + name; }
    double header() const { return p().statusBar + 26; }               // the popup's left button
    double listRow(int k) const { return 96 + p().statusBar + 77 * (k - 1) + 39; } // the list's row k
    // The programme page's recording button, on the line of the day and times, under a title and
    // an info line of one line each (the emulator's programmes), for a programme not on air.
    double recordingY() const { return p().android() ? 206 : 221; }

    // A fresh documents folder with the box 127.0.0.2 active and every first-use help seen.
    std::filesystem::path root(const std::string& run) const
    {
        const auto folder = std::filesystem::temp_directory_path() / ("kalvo-waiting-run-" + std::to_string(getpid()) + "-" + run + "-" + p().device);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "documents");
        std::ofstream(folder / "documents" / "data.js") << R"({"instructionSeen":{"remote":true,"options":true,"epg":true,"grid":true},"soundIsOn":false,)"
                                                         << R"("stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2","ads":{}})";
        return folder;
    }

    // Runs the script; at each "hold NAME" line the moment is noted and `faults[NAME]` set on the box.
    testsupport::PilotRunResult run(const std::filesystem::path& folder, const Script& script, const std::map<std::string, std::string>& faults, std::map<std::string, int64_t>& held)
    {
        return testsupport::runPilot(KALVO_PILOT, { .device = p().device, .platform = p().platform, .root = folder, .screenshots = SHOTS_DIR, .watchdogMs = 1000 }, script.text(),
            [&](const std::string& hold, pid_t) {
                held[hold] = nowMs();
                if (auto fault = faults.find(hold); fault != faults.end()) {
                    EXPECT_EQ(testsupport::httpGet("127.0.0.1", 8080, "/_sim/fault?box=127.0.0.2:80&fault=" + fault->second), 200) << hold;
                }
            });
    }
};

// Channel ids of the programme requests that reached the box after `since`, in order.
std::vector<std::string> programmeRequestsAfter(const testsupport::BoxSimProcess& sim, int64_t since)
{
    std::vector<std::string> ids;
    for (const auto& request : sim.requests("/EPG/Programs/getRange")) {
        if (request["time"].get<int64_t>() > since)
            ids.push_back(request["query"].value("channelId", ""));
    }
    return ids;
}

using DetailsWaitingRun = WaitingRun;

}

// The list's first rows are channels 1 and 2 ("tele5", "jedynka"); their days are in the store
// when the popup opens on them. A tap on a row's logo afterwards switches the box to it: it
// reaches the list only when the popup has really closed.
TEST_P(DetailsWaitingRun, APopupOverASlowAndThenASilentBoxShowsAtOnceAndClosesByTouch)
{
    const auto folder = root("details");
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80,fault=slow:300@/EPG/Programs", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    const double menu = p().menuY(), sub = p().subMenuY();
    Script s;
    s.wait(18500); // the search, then fourteen day probes of 300 ms, the channel list, the prefetch
    s.tap(170, menu, 300); // the grid asks for channels 7 to 14, 300 ms each
    s.tap(40, sub, 700);   // the programmes' list, its first rows from the prefetch
    s.line("hold slow");
    s.tap(200, listRow(1), 400);
    s.shot(shot("slow-open")); // sliding in (600 ms), its page already there
    s.wait(400);
    s.tap(40, header(), 700); // "powrót"
    s.shot(shot("slow-back"));
    s.tap(40, header(), 700); // "zamknij"
    s.tap(40, listRow(1), 1500);
    s.line("hold silent");
    s.tap(200, listRow(2), 1000);
    s.shot(shot("silent-open"));
    s.tap(40, header(), 700);
    s.shot(shot("silent-back"));
    s.tap(40, header(), 700);
    s.tap(40, listRow(2), 1500);
    s.shot(shot("silent-closed"));

    std::map<std::string, int64_t> held;
    const auto result = run(folder, s, { { "silent", "hang@/EPG/Programs" } }, held);
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    ASSERT_EQ(held.size(), 2u) << result.console;

    // The popup's own download went ahead of the grid's still waiting: the next to go out (or
    // the one after, sent while the tap was on its way), with the grid's after it.
    const auto afterTap = programmeRequestsAfter(sim, held["slow"]);
    ASSERT_GE(afterTap.size(), 3u) << result.console;
    const auto own = std::find(afterTap.begin(), afterTap.end(), "tele5");
    EXPECT_LE(own - afterTap.begin(), 1) << afterTap[0] << " " << afterTap[1];
    EXPECT_NE(std::find_if(own, afterTap.end(), [](const std::string& id) { return id != "tele5"; }), afterTap.end());
    // Both popups closed by touch: each logo tap after them switched the box.
    std::vector<std::string> digits;
    for (const auto& zap : zapsIn(sim))
        digits.push_back(zap.digits);
    EXPECT_EQ(digits, (std::vector<std::string> { "1", "2" })) << result.console;
    for (auto name : { "slow-open", "slow-back", "silent-open", "silent-back", "silent-closed" })
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / (shot(name) + ".png"))) << name;
    std::filesystem::remove_all(folder);
}

TEST_P(WaitingRun, TheNextTabTheTimelineAfterFiveOpeningsAndAppsTheBoxLacksOrRefuses)
{
    const auto folder = root("rows");
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    const double menu = p().menuY(), sub = p().subMenuY();
    Script s;
    s.wait(14500);

    // "następne": row 1 shows channel 1's next programme; its page records that one.
    s.tap(170, menu, 2000);
    s.tap(40, sub, 2000);
    s.tap(200, sub, 600); // "następne"
    s.shot(shot("next-tab"));
    s.line("hold next");
    s.tap(200, listRow(1), 1200);
    s.shot(shot("next-programme"));
    s.tap(320 - 120, recordingY(), 1500);
    s.shot(shot("next-recorded"));
    s.tap(40, header(), 800);
    s.tap(40, header(), 800);

    // The timeline: channel 1's programme at the middle opened five times.
    s.tap(100, menu, 2500);
    s.shot(shot("epg-before"));
    s.line("hold timeline");
    for (int i = 0; i < 5; ++i) {
        s.tap(170, 96 + p().statusBar + 18 + 39, 1200);
        s.tap(40, header(), 700);
        s.tap(40, header(), 900);
    }
    s.shot(shot("epg-after-five"));

    // The apps: "Edukacja", whose apps the box lacks, is not offered; the first of "Gry" is
    // refused once, then started.
    s.tap(240, menu, 2500);
    s.tap(260, sub, 800);
    s.shot(shot("apps-categories"));
    s.tap(160, p().subMenuSheetEntry(4, 5), 2000); // "Gry", the last of five
    s.shot(shot("apps-games"));
    s.line("hold refuse");
    const double tileY = 97 + p().statusBar + 46;
    s.tap(80, tileY, 1200);
    s.shot(shot("apps-refused"));
    s.line("hold accept");
    s.tap(p().alertOkX(), p().alertOkY(), 800);
    s.tap(80, tileY, 1500);
    s.shot(shot("apps-started"));

    std::map<std::string, int64_t> held;
    const auto result = run(folder, s, { { "refuse", "status:404@/Applications/Lifecycle/open" }, { "accept", "none" } }, held);
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    ASSERT_EQ(held.size(), 4u) << result.console;

    const auto recordings = sim.requests("/EPG/Timers/recordEvent");
    ASSERT_EQ(recordings.size(), 1u) << result.console;
    EXPECT_EQ(recordings[0]["query"].value("channelId", ""), "tele5");
    // The programme after the one on air: it starts after the tap (the one on air started before).
    const int64_t start = std::stoll(recordings[0]["query"].value("time", "0"));
    EXPECT_GT(start * 1000, held["next"]);
    EXPECT_LT(start * 1000, held["next"] + 4 * 3600 * 1000);

    // Each opening downloaded channel 1's day again.
    const auto afterTimeline = programmeRequestsAfter(sim, held["timeline"]);
    EXPECT_GE(std::count(afterTimeline.begin(), afterTimeline.end(), "tele5"), 5) << result.console;

    EXPECT_NE(result.console.find("category show: \tgry"), std::string::npos) << result.console;
    std::vector<std::string> opened;
    for (const auto& request : sim.requests("/Applications/Lifecycle/open"))
        opened.push_back(request["query"].value("appId", ""));
    EXPECT_EQ(opened, (std::vector<std::string> { "pl.kalvo.karaoke", "pl.kalvo.karaoke" })) << result.console;
    for (auto name : { "next-tab", "next-programme", "epg-after-five", "apps-categories", "apps-refused", "apps-started" })
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / (shot(name) + ".png"))) << name;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Phones, WaitingRun, ::testing::ValuesIn(phones), [](const auto& info) { return phoneName(info.param); });
// Touch only: an iPhone has no back key.
INSTANTIATE_TEST_SUITE_P(Iphone, DetailsWaitingRun, ::testing::Values(phones[0]), [](const auto& info) { return phoneName(info.param); });
