// The three guide screens end to end: opened through the menu once the channel list has come,
// scrolled by flings, another day picked through the sub-menu (the timeline and the list
// reached from it) and another apps category, a channel switched from each screen; and the
// timeline flung at 500 channels. The screenshots stay in SHOTS_DIR for people to look at.

#include "e2e-guide/PilotRun.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <set>

using namespace guiderun;

namespace {

struct GuideRun : ::testing::TestWithParam<Phone> {
    void SetUp() override
    {
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    }
    const Phone& p() const { return GetParam(); }
    std::string shot(const std::string& name) const { return "guide-" + p().device + "-" + name; }

    // Twelve flings up: the screen ends at its last row. The drags alone cover the 40 rows, so
    // the end is reached however little a fling coasts on a loaded machine.
    void flingToEnd(Script& s, const std::string& midShot)
    {
        for (int i = 0; i < 12; ++i) {
            s.drag(200, p().height - 60, 200, p().statusBar + 160, 100);
            if (i == 0) {
                s.wait(120);
                s.shot(shot(midShot));
            }
            s.wait(150);
        }
        s.wait(3000);
    }
};

}

TEST_P(GuideRun, EachScreenOpensScrollsPicksADayAndSwitchesTheChannel)
{
    const auto root = freshRoot("guide", p());
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    const double H = p().height, menu = p().menuY(), sub = p().subMenuY();
    const double day1 = p().subMenuSheetEntry(3, 7); // two days back, today, then tomorrow

    Script s;
    s.wait(14500); // the options popup's search ends after 12 s; the guide buttons have come
    s.shot(shot("menu"));

    // The timeline, its first-use help, another day.
    s.tap(100, menu, 2000);
    s.shot(shot("epg-help"));
    s.tap(160, 300, 1500);
    s.shot(shot("epg-today"));
    s.tap(260, sub, 800);
    s.shot(shot("epg-pick-day"));
    s.tap(160, day1, 2500);
    s.shot(shot("epg-tomorrow"));

    // Its list form: later, another day, flung to the end, the last channel's logo.
    s.tap(40, sub, 2500);
    s.shot(shot("list-steps"));
    s.tap(190, sub, 500);
    s.shot(shot("list-later"));
    s.tap(260, sub, 800);
    s.shot(shot("list-pick-day"));
    s.tap(160, day1, 2500);
    s.shot(shot("list-tomorrow"));
    flingToEnd(s, "list-fling");
    s.shot(shot("list-end"));
    s.tap(40, H - 72, 1500);

    // The grid, its help, flung to the end: a short tap on channel 39, a hold on 40 and "przełącz".
    s.tap(170, menu, 2000);
    s.shot(shot("grid-help"));
    s.tap(160, 300, 1500);
    s.shot(shot("grid"));
    flingToEnd(s, "grid-fling");
    s.shot(shot("grid-end"));
    s.tap(80, H - 76, 1500);
    s.press(240, H - 76, 700);
    s.wait(300);
    s.shot(shot("grid-overlay"));
    s.tap(200, H - 76, 1500);

    // The programmes' list form with the now and next tabs.
    s.tap(40, sub, 2500);
    s.shot(shot("list-tabs"));
    s.tap(200, sub, 500);
    s.shot(shot("list-now"));

    // The timeline again (its help seen): flung sideways, then to the last channel.
    s.tap(100, menu, 2500);
    s.drag(260, 300, 60, 300, 100);
    s.wait(120);
    s.shot(shot("epg-fling-sideways"));
    s.wait(2500);
    flingToEnd(s, "epg-fling");
    s.shot(shot("epg-end"));
    s.tap(40, H - 76, 1500);

    // The apps grid and another category.
    s.tap(240, menu, 2500);
    s.shot(shot("apps"));
    s.tap(260, sub, 800);
    s.shot(shot("apps-pick-category"));
    s.tap(160, p().subMenuSheetEntry(4, 5), 2000); // "Gry", the last: "Edukacja" has no app on the box
    s.shot(shot("apps-games"));

    std::string out;
    ASSERT_TRUE(runPilot(p(), root, s.text(), out)) << out;

    // List, grid (a tap, then "przełącz"), timeline: each the digits of the last channels, 200 ms apart.
    const auto zaps = zapsIn(sim);
    std::vector<std::string> digits;
    for (const auto& zap : zaps) {
        digits.push_back(zap.digits);
        for (int64_t gap : zap.gaps) {
            EXPECT_GE(gap, 150) << zap.digits;
            EXPECT_LE(gap, 300) << zap.digits;
        }
    }
    EXPECT_EQ(digits, (std::vector<std::string> { "120", "119", "120", "120" })) << out;

    // Today's and tomorrow's programmes were asked for.
    std::set<std::string> starts;
    for (const auto& request : sim.requests("/EPG/Programs/getRange"))
        starts.insert(request["query"].value("startTime", ""));
    EXPECT_GE(starts.size(), 2u);
    EXPECT_NE(out.find("category show: \tall"), std::string::npos) << out;
    EXPECT_NE(out.find("category show: \tgry"), std::string::npos) << out;
    for (auto name : { "menu", "epg-help", "epg-today", "epg-tomorrow", "list-tomorrow", "list-end", "grid-end", "grid-overlay", "list-now", "epg-end", "apps-games" })
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / (shot(name) + ".png"))) << name;
    std::filesystem::remove_all(root);
}

// 500 channels: the timeline flung down and sideways, a screenshot mid-fling each way.
TEST_P(GuideRun, TheTimelineAt500ChannelsMidFling)
{
    const auto root = freshRoot("guide500", p());
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off", "--channels", "500" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    Script s;
    s.wait(14500);
    s.tap(100, p().menuY(), 2000);
    s.tap(160, 300, 2500); // the help
    s.drag(200, p().height - 60, 200, p().statusBar + 160, 100);
    s.wait(150);
    s.shot(shot("epg500-fling"));
    s.wait(400);
    s.shot(shot("epg500-fling-later"));
    s.wait(3000);
    s.shot(shot("epg500-rest"));
    s.drag(260, 300, 60, 300, 100);
    s.wait(150);
    s.shot(shot("epg500-fling-sideways"));
    s.wait(3000);
    s.shot(shot("epg500-rest-sideways"));
    std::string out;
    ASSERT_TRUE(runPilot(p(), root, s.text(), out)) << out;
    EXPECT_EQ(sim.requests("/Live/Channels/getList").size(), 1u);
    EXPECT_GE(sim.requests("/EPG/Programs/getRange").size(), 20u); // the queue works through the day
    for (auto name : { "epg500-fling", "epg500-fling-later", "epg500-rest", "epg500-fling-sideways" })
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SHOTS_DIR) / (shot(name) + ".png"))) << name;
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Phones, GuideRun, ::testing::ValuesIn(phones), [](const auto& info) { return phoneName(info.param); });
