// The programme details popup end to end: opened from the grid's "info", from the list and from
// the timeline; another day picked in it; a reminder and a recording set and deleted on a row's
// overlay (the emulator's lists follow), and a recording beyond the box's one tuner refused and
// told; then an app started from the apps grid and from the apps list. Screenshots in SHOTS_DIR.

#include "e2e-guide/PilotRun.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

using namespace guiderun;

namespace {

struct DetailsRun : ::testing::TestWithParam<Phone> {
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    }
    const Phone& p() const { return GetParam(); }
    std::string shot(const std::string& name) const { return "details-" + p().device + "-" + name; }
    double headerButtonY() const { return p().statusBar + 26; }
    // Row k of the channel page, from 1.
    double rowY(int k) const { return 120 + p().statusBar + 51 * (k - 1) + 25; }
    // The popup's day sheet: on Android it hangs from 45, on iOS it stands on the bottom.
    double daySheetEntry(int n, int count) const { return p().android() ? 60 + 30 * n : p().height - 17 - 30 * (count - 1 - n); }

    // From the grid: hold the cell, "info", then tomorrow through the day button.
    void openTomorrowFromGrid(Script& s, double cellX, const std::string& shotPrefix)
    {
        const double y = p().statusBar + 60 + 76;
        s.press(cellX, y, 700);
        s.wait(300);
        s.tap(cellX + 40, y, 2500);
        s.shot(shot(shotPrefix + "-today"));
        s.tap(320 - 55, headerButtonY(), 800);
        s.shot(shot(shotPrefix + "-pick-day"));
        s.tap(160, daySheetEntry(3, 7), 2500);
        s.shot(shot(shotPrefix + "-tomorrow"));
        s.press(160, rowY(1), 700);
        s.wait(800);
    }
};

size_t count(const testsupport::BoxSimProcess& sim, const std::string& path) { return sim.requests(path).size(); }

}

TEST_P(DetailsRun, RemindersRecordingsAndAppsReachTheBox)
{
    const auto root = freshRoot("details", p());
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off", "--tuners", "1" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    const double menu = p().menuY(), sub = p().subMenuY(), W = 320;

    Script s;
    s.wait(14500);
    s.tap(170, menu, 2000);
    s.tap(160, 300, 1500); // the grid's help

    // Channel 1 tomorrow: the first programme's reminder set and deleted, its recording set,
    // deleted and set again.
    openTomorrowFromGrid(s, 80, "channel1");
    s.shot(shot("overlay"));
    s.tap(W - 40, rowY(1), 1200);
    s.shot(shot("reminder-set"));
    s.tap(W - 40, rowY(1), 1200);
    s.shot(shot("reminder-deleted"));
    s.tap(W - 200, rowY(1), 1200);
    s.shot(shot("recording-set"));
    s.tap(W - 200, rowY(1), 1200);
    s.shot(shot("recording-deleted"));
    s.tap(W - 200, rowY(1), 1200);
    // The row's programme page, back, close.
    s.tap(W - 120, rowY(1), 1200);
    s.shot(shot("programme"));
    s.tap(40, headerButtonY(), 1000);
    s.shot(shot("back"));
    s.tap(40, headerButtonY(), 1000);

    // Channel 2 tomorrow: its first programme overlaps the recording of channel 1; one tuner.
    openTomorrowFromGrid(s, 240, "channel2");
    s.tap(W - 200, rowY(1), 1500);
    s.shot(shot("recording-refused")); // the refusal told in an alert
    s.tap(p().alertOkX(), p().alertOkY(), 800);
    s.tap(40, headerButtonY(), 1000);

    // From the list (programmes, the now/next tabs) and from the timeline: a programme's page.
    s.tap(40, sub, 2500);
    s.tap(200, 96 + p().statusBar + 39, 2000);
    s.shot(shot("from-list"));
    s.tap(40, headerButtonY(), 1000); // "powrót": the channel page
    s.tap(40, headerButtonY(), 1000); // "zamknij"
    s.tap(100, menu, 2000);
    s.tap(160, 300, 1500); // the timeline's help
    s.tap(170, 96 + p().statusBar + 18 + 39, 2000);
    s.shot(shot("from-epg"));
    s.tap(40, headerButtonY(), 1000);
    s.tap(40, headerButtonY(), 1000);

    // The first app from the apps grid, then from the apps list.
    const double tileY = 97 + p().statusBar + 46;
    s.tap(240, menu, 2500);
    s.shot(shot("apps-grid"));
    s.tap(80, tileY, 1500);
    s.shot(shot("after-apps-grid"));
    s.tap(240, menu, 2500);
    s.tap(40, sub, 2500);
    s.shot(shot("apps-list"));
    s.tap(160, tileY, 1500);
    s.shot(shot("after-apps-list"));

    std::string out;
    ASSERT_TRUE(runPilot(p(), root, s.text(), out)) << out;

    EXPECT_EQ(count(sim, "/EPG/Reminders/remindEvent"), 1u) << out;
    EXPECT_EQ(count(sim, "/EPG/Reminders/delete"), 1u);
    // Set, set again, and the refused one on channel 2.
    const auto recordings = sim.requests("/EPG/Timers/recordEvent");
    ASSERT_EQ(recordings.size(), 3u) << out;
    EXPECT_EQ(recordings[2]["query"].value("channelId", ""), "jedynka");
    EXPECT_EQ(count(sim, "/EPG/Timers/delete"), 1u);
    // Each change is followed by a fresh list.
    EXPECT_GE(count(sim, "/EPG/Reminders/getList"), 3u);
    EXPECT_GE(count(sim, "/EPG/Timers/getList"), 5u);

    std::vector<std::string> apps;
    for (const auto& request : sim.requests("/Applications/Lifecycle/open"))
        apps.push_back(request["query"].value("appId", ""));
    EXPECT_EQ(apps, (std::vector<std::string> { "pl.kalvo.wideoteka", "pl.kalvo.wideoteka" })) << out;
    for (auto name : { "channel1-tomorrow", "overlay", "reminder-set", "recording-set", "recording-refused", "programme", "from-list", "from-epg", "after-apps-list" })
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / (shot(name) + ".png"))) << name;
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Phones, DetailsRun, ::testing::ValuesIn(phones), [](const auto& info) { return phoneName(info.param); });
