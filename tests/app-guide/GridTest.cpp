// The channel grid: a short press switches, a half-second hold opens the choice.
#include "GuideFixture.h"

#include "app/scenes/popups/audition.h"

namespace guidetest {
namespace {

struct GridTest : GuideTest {
    GridTest()
    {
        popups.install(app.director(), kalvo::module::audition);
        channels(Value::parse(R"([{"id":"k1","zap":"7","name":"Jeden"},{"id":"k2","zap":"8","name":"Dwa"},{"id":"k3","zap":"9","name":"Trzy"}])"));
        store()[0]["k1"] = { programme(at(14, 0), at(24, 0)) };
        open(kalvo::module::grid);
        app.advance(500);
    }
    // Channel 1's cell is centred at (80, 60 + 76), channel 2's at (240, 136).
    void press(double x, double y, double ms)
    {
        app.t.down(x, y);
        app.advance(ms);
        app.t.up(x, y);
        app.advance(600); // the digits go out 200 ms apart
    }
    RecordedPopups popups;
};

TEST_F(GridTest, ReleaseBeforeHalfASecondSwitchesAHoldOpensTheChoiceInstead)
{
    press(80, 136, 300);
    EXPECT_EQ(keysSent(), "7");
    EXPECT_EQ(findText(scroll(), "przełącz"), nullptr);

    press(80, 136, 500);
    EXPECT_EQ(keysSent(), "7"); // nothing at the release
    EXPECT_NE(findText(scroll(), "przełącz"), nullptr);
    EXPECT_NE(findText(scroll(), "info"), nullptr);

    // "info" on a channel with data for the day opens its page.
    app.tap(120, 136);
    app.advance(10);
    ASSERT_EQ(popups.opened.size(), 1u);
    const auto info = kalvo::popups::auditionInfoFromParams(popups.opened[0].second);
    EXPECT_EQ(info.id, "k1");
    EXPECT_FALSE(info.index);
    EXPECT_EQ(info.whatScreen, "new_channel");
    EXPECT_EQ(findText(scroll(), "przełącz"), nullptr);
}

TEST_F(GridTest, AMoveBeyondTheToleranceCancelsThePress)
{
    app.t.down(80, 136);
    app.advance(100);
    app.t.move(80, 150); // 14: still a press
    app.advance(100);
    app.t.move(80, 153); // 17: a scroll
    app.advance(400);
    app.t.up(80, 153);
    app.advance(600);
    EXPECT_EQ(keysSent(), "");
    EXPECT_EQ(findText(scroll(), "przełącz"), nullptr);
}

TEST_F(GridTest, WithoutDataInfoDoesNothingAndSwitchingStillWorks)
{
    press(240, 136, 500); // channel 2 has no programmes
    app.tap(280, 136);     // "info"
    app.advance(10);
    EXPECT_TRUE(popups.opened.empty());
    EXPECT_NE(findText(scroll(), "przełącz"), nullptr);
    app.tap(200, 136); // "przełącz"
    app.advance(600);
    EXPECT_EQ(keysSent(), "8");
    EXPECT_EQ(findText(scroll(), "przełącz"), nullptr);
}

TEST_F(GridTest, PressingAnotherCellClosesTheOpenChoice)
{
    press(80, 136, 500);
    ASSERT_NE(findText(scroll(), "przełącz"), nullptr);
    press(80, 212, 300); // channel 3, second row
    EXPECT_EQ(findText(scroll(), "przełącz"), nullptr);
    EXPECT_EQ(keysSent(), "9");
}

}
}
