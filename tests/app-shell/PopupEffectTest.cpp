/*
 * Opens, closes and drags popups and checks how the animated properties move over time on each
 * platform's effect. Effects registers one plain view as both screen and popup, gives the director
 * its two groups and shows the screen, so that a test starts with a settled stage. A test notes
 * the watch's time just before the call that starts an effect, then hands the watch the expected
 * start value, end value, duration and curve of each property together with that time. Checks
 * after the watch read the state that the effect leaves behind.
 */
#include "Fixture.h"
#include "support/Motion.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::testing::curve::inSine;
using kalvo::testing::curve::linear;
using kalvo::testing::device;
using kalvo::testing::MotionWatch;
using kalvo::testing::property;
using kalvo::testing::Track;

namespace {

using D = engine::DisplayObject;

// A screen and popups that draw nothing, under the scene manager's effects.
struct Effects : kalvo::testing::Shell {
    explicit Effects(engine::PlatformKind platform)
        : Shell(device(platform, platform == engine::PlatformKind::ios ? "iPhone" : "Nexus One"))
    {
        // The groups and both registry entries must exist before changeScene, since Shell leaves
        // the layers unassigned and the director finds a module by its registered name.
        auto& stage = engine().stage();
        screens = &stage.add<engine::Group>();
        popups = &stage.add<engine::Group>();
        auto plain = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
        director().registry().screens["screen"] = plain;
        director().registry().popups["popup"] = plain;
        director().assignGroups({ .sceneGroup = screens, .popupGroup = popups });
        director().changeScene({ .moduleName = "screen" });
        advance(5);
    }
    View& open()
    {
        // The top popup is dereferenced straight after the call, so this relies on the director
        // putting it on top at once, before the clock advances.
        director().openPopup({ .moduleName = "popup", .nativeEffect = true });
        return *director().topPopup();
    }
    // The dimming that the iOS effect lays over the screen: its last child.
    engine::DisplayObject& screenDim() { return screens->child(screens->numChildren() - 1); }

    // These initialise after the Shell base and before the constructor's body, so the engine is
    // already there to be asked for its content size.
    double W = engine().display().contentWidth();
    double H = engine().display().contentHeight();
    MotionWatch watch { engine() };
};

}

TEST(PopupEffect, OnIosThePopupSlidesInOverTheDimmedScreenIn300msSineInAndOutIn200ms)
{
    Effects s(engine::PlatformKind::ios);
    double started = s.watch.now();
    View& popup = s.open();
    // The dimming is looked up after the popup opens, because the opening adds it. The reference
    // is read again after the close, so the object has to stay alive at alpha 0.
    auto& dim = s.screenDim();
    s.watch.expect({ { "popup x", property(popup, &D::x), s.W, 0, 300, inSine },
                       { "screen x", property(*s.screens, &D::x), 0, -0.2 * s.W, 300, inSine },
                       { "dimming", property(dim, &D::alpha), 0, 0.7, 300, inSine } },
        started);

    // The closing has its own start time. Of its tracks, those of the popup going away end in
    // true; the screen and the dimming, which outlive it, do not.
    started = s.watch.now();
    s.director().closePopup();
    s.watch.expect({ { "popup x", property(popup, &D::x), 0, s.W, 200, inSine, true },
                       { "screen x", property(*s.screens, &D::x), -0.2 * s.W, 0, 200, inSine },
                       { "dimming", property(dim, &D::alpha), 0.7, 0, 200, inSine } },
        started);
    EXPECT_EQ(s.director().popupCount(), 0);
    EXPECT_EQ(s.screens->x, 0);
    EXPECT_EQ(dim.alpha, 0);
}

TEST(PopupEffect, OnIosASecondPopupPushesAndDimsThePopupBeneathNotTheScreen)
{
    Effects s(engine::PlatformKind::ios);
    View& first = s.open();
    // 400 ms outlasts the 300 ms opening, so the first popup rests at x 0 before the second one
    // pushes it.
    s.advance(400);
    double started = s.watch.now();
    View& second = s.open();
    // With a popup beneath, the dimming belongs to that popup and not to the screen's group, so it
    // must exist before it is dereferenced.
    ASSERT_TRUE(first.nativeEffectRect);
    auto& dim = *first.nativeEffectRect.get();
    s.watch.expect({ { "second x", property(second, &D::x), s.W, 0, 300, inSine },
                       { "first x", property(first, &D::x), 0, -0.2 * s.W, 300, inSine },
                       { "dimming of the first", property(dim, &D::alpha), 0, 0.7, 300, inSine } },
        started);
    EXPECT_DOUBLE_EQ(s.screens->x, -0.2 * s.W); // where the first popup's effect left it

    started = s.watch.now();
    s.director().closePopup();
    s.watch.expect({ { "second x", property(second, &D::x), 0, s.W, 200, inSine, true },
                       { "first x", property(first, &D::x), -0.2 * s.W, 0, 200, inSine },
                       { "dimming of the first", property(dim, &D::alpha), 0.7, 0, 200, inSine } },
        started);
    EXPECT_EQ(s.director().popupCount(), 1);
}

TEST(PopupEffect, ElsewhereThePopupGrowsFromTheCentreIn300msSineInAndShrinksIn200ms)
{
    Effects s(engine::PlatformKind::android);
    struct Property {
        const char* name;
        double D::*field;
        double open, shown; // where the growth starts, where it ends
    };
    // The offsets keep the shrunken popup centred: at scale 0.7 a width of 320 becomes 224, which
    // leaves 96, and half of that is 48 = 0.15 × 320.
    const Property properties[] = { { "alpha", &D::alpha, 0, 1 }, { "xScale", &D::xScale, 0.7, 1 }, { "yScale", &D::yScale, 0.7, 1 },
        { "x", &D::x, 0.15 * s.W, 0 }, { "y", &D::y, 0.15 * s.H, 0 } };

    double started = s.watch.now();
    View& popup = s.open();
    std::vector<Track> growing, shrinking;
    for (const Property& p : properties) {
        growing.push_back({ p.name, property(popup, p.field), p.open, p.shown, 300, inSine });
        shrinking.push_back({ p.name, property(popup, p.field), p.shown, p.open, 200, inSine, true });
    }
    s.watch.expect(growing, started);
    EXPECT_EQ(s.screens->x, 0);

    started = s.watch.now();
    s.director().closePopup();
    s.watch.expect(shrinking, started);
    EXPECT_EQ(s.director().popupCount(), 0);
}

TEST(PopupEffect, AnEdgeSwipeLetGoShortOfTheThresholdGoesBackLinearlyInAsManyMsAsTheFingersX)
{
    Effects s(engine::PlatformKind::ios);
    View& popup = s.open();
    s.advance(400);
    auto& dim = s.screenDim();
    s.t.down(5, 200);
    // While the finger moves the layer beneath follows: dimming 0.7 × (1 − x / W).
    for (double x : { 15.0, 60.0, 0.3 * 320 + 15 }) {
        // The popup follows the finger from x 15, not from the press at 5, while the layer beneath
        // uses the finger's own x. At x = 60 the popup is at 45, the dimming at 0.7 × 0.8125 =
        // 0.56875 and the screen at -64 × 0.8125 = -52.
        s.advance(17);
        s.t.move(x, 200);
        EXPECT_DOUBLE_EQ(popup.x, x - 15);
        EXPECT_NEAR(dim.alpha, 0.7 * (1 - x / 320), 1e-12) << x;
        EXPECT_NEAR(s.screens->x, -0.2 * 320 * (1 - x / 320), 1e-12) << x;
    }
    // The finger lifts at 0.3 × 320 + 15 = 111, which gives the 111 ms, while the popup has 96 to
    // travel back.
    const double started = s.watch.now();
    s.t.up(0.3 * 320 + 15, 200);
    s.watch.expect({ { "popup x", property(popup, &D::x), 0.3 * 320, 0, 111, linear } }, started);
    EXPECT_EQ(s.director().popupCount(), 1);
    // The layer beneath keeps what the drag gave it, hidden under the popup.
    EXPECT_NEAR(s.screens->x, -0.2 * 320 * (1 - 111.0 / 320), 1e-12);
}
