#include "RemoteApp.h"

#include "app/scenes/remote.h"
#include "engine/display/Image.h"
#include "support/DisplayTree.h"
#include "support/Motion.h"

using namespace kalvo;
using remotetest::RemoteApp;
using Texts = std::vector<std::string>;
using kalvo::testing::property;
using D = engine::DisplayObject;

namespace {

// A finger through the points, one frame per 10 units, lifted at the last.
void stroke(RemoteApp& app, std::vector<engine::Point> points)
{
    app.t.down(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        const auto from = points[i - 1], to = points[i];
        const int steps = std::max(1, static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / 10));
        for (int s = 1; s <= steps; ++s) {
            app.advance(1000 / 60.0);
            app.t.move(from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps);
        }
    }
    app.t.up(points.back().x, points.back().y);
}

// An iPhone of 640 x 1136 pixels: a content area of 320 x 568.
engine::DeviceInfo tallIPhone()
{
    engine::DeviceInfo info = kalvo::testing::iPhone();
    info.pixelHeight = 1136;
    return info;
}

// The swipe feedback picture showing in the screen, if any.
engine::Image* feedback(RemoteApp& app, const std::string& key)
{
    if (!app.director().currentScene())
        return nullptr;
    for (const engine::Image* image : kalvo::testing::collectAll<engine::Image>(*app.director().currentScene())) {
        // The test moves what it finds: the tree is its own.
        if (image->picture().source().ends_with("art/volume/" + key + ".png"))
            return const_cast<engine::Image*>(image);
    }
    return nullptr;
}

}

TEST(Swipe, SidewaysAndVerticalDragsOnEmptySpaceAreDecidedByTheirLastMove)
{
    struct Case {
        const char* name;
        std::vector<engine::Point> points;
        Texts keys;
        Texts events;
    };
    const std::vector<Case> cases {
        { "150 right, ended 140 right of the start", { { 10, 200 }, { 160, 200 }, { 150, 200 } }, { "volume_up", "volume_up" }, { "Action: Remote_Swipe_Volume" } },
        { "150 right and back to 50", { { 10, 200 }, { 160, 200 }, { 60, 200 } }, {}, {} },
        { "diagonal, 120 right and 120 up, is sideways", { { 10, 300 }, { 130, 180 } }, { "volume_up", "volume_up" }, { "Action: Remote_Swipe_Volume" } },
        { "150 left", { { 300, 200 }, { 150, 200 } }, { "volume_down", "volume_down" }, { "Action: Remote_Swipe_Volume" } },
        { "150 up", { { 10, 330 }, { 10, 180 } }, { "channel_up" }, { "Action: Remote_Swipe_Channel" } },
        { "120 down", { { 10, 200 }, { 10, 320 } }, { "channel_down" }, { "Action: Remote_Swipe_Channel" } },
        { "90 right: never a swipe", { { 10, 200 }, { 100, 200 } }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteApp app;
        app.showRemote();
        app.forget();
        app.events().clear();
        stroke(app, c.points);
        // A key waits at most 100 ms for the one before it.
        app.t.advance(100);
        EXPECT_EQ(app.keys(), c.keys);
        EXPECT_EQ(app.events(), c.events);
    }
}

TEST(Swipe, FeedbackFadesIn200StaysFor800AndFadesOut200)
{
    RemoteApp app;
    app.showRemote();
    stroke(app, { { 10, 200 }, { 160, 200 }, { 150, 200 } });
    engine::Image* image = feedback(app, "volume_up");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 150);
    EXPECT_EQ(image->x, 160);
    // 60 above the middle (180) would put its top under the sub-menu band, which ends at 116.
    EXPECT_EQ(image->y, 116 + 75);
    // Linear, stepped once a frame (1/60 s, 0.083 of a 200 ms fade).
    app.advance(100);
    EXPECT_NEAR(image->alpha, 0.5, 0.09);
    app.advance(90);
    EXPECT_NEAR(image->alpha, 0.95, 0.09);
    app.advance(810); // 1000 ms: still fully shown
    EXPECT_NEAR(image->alpha, 1, 0.01);
    app.advance(100);
    EXPECT_NEAR(image->alpha, 0.5, 0.09);
    app.advance(90);
    EXPECT_NEAR(image->alpha, 0.05, 0.09);
    EXPECT_NE(feedback(app, "volume_up"), nullptr);
    app.advance(30);
    EXPECT_EQ(feedback(app, "volume_up"), nullptr);
}

TEST(DPad, AFingerThatStraysMoreThan10PointsSendsNothing)
{
    for (auto [moved, keys] : std::vector<std::pair<double, Texts>> { { 8.0, { "up" } }, { 10.0, { "up" } }, { 10.5, {} }, { 12.0, {} } }) {
        SCOPED_TRACE(moved);
        RemoteApp app;
        app.showRemote();
        engine::DisplayObject* up = RemoteApp::named(app.pad(), "up");
        ASSERT_NE(up, nullptr);
        const engine::Point at = RemoteApp::centre(*up);
        app.forget();
        app.t.down(at.x, at.y);
        app.advance(120);
        EXPECT_NEAR(up->xScale, 1.1, 1e-9);
        app.t.move(at.x + moved, at.y);
        app.advance(100);
        app.t.up(at.x + moved, at.y);
        EXPECT_EQ(app.keys(), keys);
        app.advance(120);
        EXPECT_NEAR(up->xScale, 1, 1e-9);
    }
}

TEST(Pads, KeysOfTheOtherPadsSendOnReleaseHoweverFarTheFingerWent)
{
    struct Case {
        const char* tab;
        const char* key;
        double grown;
    };
    for (const Case& c : { Case { "rec", "play_pause", 1.1 }, Case { "abc", "7", 1.3 }, Case { "tv", "channel_down", 1.1 } }) {
        SCOPED_TRACE(c.key);
        RemoteApp app;
        app.showRemote();
        scenes::changeContent(app.director(), c.tab);
        app.advance(5);
        engine::DisplayObject* key = RemoteApp::named(app.pad(), c.key);
        ASSERT_NE(key, nullptr);
        const engine::Point at = RemoteApp::centre(*key);
        app.forget();
        kalvo::testing::MotionWatch watch(app.engine());
        // It grows in 100 ms, and shrinks back in 100 ms from the first move.
        double started = watch.now();
        app.t.down(at.x, at.y);
        watch.expect({ { "xScale", property(*key, &D::xScale), 1, c.grown, 100 }, { "yScale", property(*key, &D::yScale), 1, c.grown, 100 } }, started);
        started = watch.now();
        app.t.move(at.x + 150, at.y - 150);
        watch.expect({ { "xScale", property(*key, &D::xScale), c.grown, 1, 100 }, { "yScale", property(*key, &D::yScale), c.grown, 1, 100 } }, started);
        app.t.up(at.x + 150, at.y - 150);
        EXPECT_EQ(app.keys(), Texts { c.key });
        EXPECT_EQ(app.t->sound().played.size(), 1u);
    }
}

// Where two keys' pictures overlap, a touch goes to the key drawn there: the d-pad's petals
// part along the diagonals, the keyboard key's corner over ok and the digit rows of a low screen
// take none of their neighbours' touches.
TEST(Pads, ATouchOnTheDrawnPartOfAKeySendsThatKey)
{
    struct Case {
        const char* tab;
        const char* key;
        double x, y; // from the key's centre, in parts of its size
    };
    for (const Case& c : {
             Case { "multi", "up", 30 / 90.0, 30 / 90.0 }, // on the petal, beside right's corner
             Case { "abc", "1", 0, 22 / 60.0 },            // at the bottom of its circle
             Case { "abc", "ok", 22 / 50.0, 0 },           // on its circle's right, by the keyboard key
         }) {
        SCOPED_TRACE(c.key);
        RemoteApp app;
        app.showRemote();
        scenes::changeContent(app.director(), c.tab);
        app.advance(5);
        const engine::DisplayObject* key = RemoteApp::named(app.pad(), c.key);
        ASSERT_NE(key, nullptr);
        const engine::Bounds box = key->contentBounds();
        const engine::Point at = RemoteApp::centre(*key);
        app.forget();
        app.tap(at.x + c.x * box.width(), at.y + c.y * box.height());
        EXPECT_EQ(app.keys(), Texts { c.key });
        EXPECT_EQ(app.director().popupCount(), 0);
    }
}

TEST(Pads, InfoSendsOkAndBringsBackTheDPadWithItsTabMarked)
{
    RemoteApp app;
    app.showRemote();
    // The tab "tv", as a finger does it.
    auto* tv = RemoteApp::named(app.subMenu(), "tv");
    ASSERT_NE(tv, nullptr);
    const engine::Point tab = RemoteApp::centre(*tv);
    app.tap(tab.x, tab.y);
    app.advance(5);
    EXPECT_NE(RemoteApp::named(app.pad(), "channel_up"), nullptr);
    EXPECT_EQ(app.events().back(), "Enter: Remote_Tv");
    auto sequence = [&](const char* name) { return static_cast<engine::Sprite*>(RemoteApp::named(app.subMenu(), name))->sequence(); };
    EXPECT_EQ(sequence("tv"), "tv_1"); // the tapped tab is marked, the others not
    EXPECT_EQ(sequence("multi"), "multi_0");

    auto* info = RemoteApp::named(app.pad(), "ok");
    ASSERT_NE(info, nullptr);
    const engine::Point at = RemoteApp::centre(*info);
    app.forget();
    app.tap(at.x, at.y);
    app.advance(5);
    EXPECT_EQ(app.keys(), Texts { "ok" });
    EXPECT_NE(RemoteApp::named(app.pad(), "left"), nullptr); // the d-pad
    EXPECT_EQ(sequence("multi"), "multi_1");
    EXPECT_EQ(sequence("tv"), "tv_0");
}

TEST(Pads, TheKeyboardKeyOpensThePopupAndSendsNothing)
{
    RemoteApp app;
    app.showRemote();
    scenes::changeContent(app.director(), "abc");
    app.advance(5);
    auto* key = RemoteApp::named(app.pad(), "keyboard");
    ASSERT_NE(key, nullptr);
    const engine::Point at = RemoteApp::centre(*key);
    app.forget();
    app.tap(at.x, at.y);
    EXPECT_EQ(app.director().popupCount(), 1);
    EXPECT_EQ(app.director().topPopup()->x, 320); // sliding in with the opening effect
    EXPECT_TRUE(app.keys().empty());
}

TEST(Pads, EachPadStandsWhereTheLayoutPutsItWhereItFits)
{
    RemoteApp app(tallIPhone(), { .deviceScreen = true }); // 320 x 568, status bar 20, middle area 308 high from 120
    app.showRemote();
    auto at = [&](const char* key) { return RemoteApp::centre(*RemoteApp::named(app.pad(), key)); };
    EXPECT_EQ(at("ok").x, 160);
    EXPECT_EQ(at("ok").y, 284 + 30);
    EXPECT_EQ(at("up").y, 314 - 70);
    EXPECT_EQ(at("right").x, 240);
    EXPECT_EQ(RemoteApp::named(app.pad(), "up")->contentBounds().height(), 90);

    stroke(app, { { 10, 200 }, { 160, 200 }, { 150, 200 } });
    ASSERT_NE(feedback(app, "volume_up"), nullptr);
    EXPECT_EQ(feedback(app, "volume_up")->y, 284 - 60);

    scenes::changeContent(app.director(), "abc");
    app.advance(5);
    // Pitch round(308 / 4) - 10 = 67; first row at 120 + 50 + 0.75 x 67.
    EXPECT_EQ(at("1").x, 80);
    EXPECT_DOUBLE_EQ(at("1").y, 220.25);
    EXPECT_DOUBLE_EQ(at("0").y, 220.25 + 3 * 67);
    EXPECT_EQ(at("keyboard").x, 290);
    EXPECT_EQ(RemoteApp::named(app.pad(), "1")->contentBounds().height(), 60);

    scenes::changeContent(app.director(), "tv");
    app.advance(5);
    // The label at 314; a quarter of the middle area is 77.
    EXPECT_EQ(at("channel_up").y, 314 - 77);
    EXPECT_EQ(at("channel_down").x, 240);
    // round(308 x 0.5) = 154 would reach 12 under the top strip, which ends at 172.
    EXPECT_EQ(RemoteApp::named(app.pad(), "ok")->contentBounds().yMin, 172);
    EXPECT_EQ(RemoteApp::named(app.pad(), "ok")->contentBounds().yMax, 314);

    scenes::changeContent(app.director(), "rec");
    app.advance(5);
    EXPECT_EQ(at("ok").y, 150 + (568 - 250) / 2);
    EXPECT_EQ(at("rec").x, 40);
    EXPECT_EQ(RemoteApp::named(app.pad(), "stop")->contentBounds().height(), 100);
}

// On a 480-high iPhone the area between the bar's strips is 172 to 374: the pads that do not fit
// in it keep their shape and shrink to it.
TEST(Pads, OnALowScreenEachPadFitsBetweenTheStrips)
{
    RemoteApp app;
    app.showRemote();
    auto at = [&](const char* key) { return RemoteApp::centre(*RemoteApp::named(app.pad(), key)); };
    auto height = [&](const char* key) { return RemoteApp::named(app.pad(), key)->contentBounds().height(); };
    // Up's top to down's bottom, 230, in 202: scaled by 202 / 230 about the area's middle, 273.
    const double dpad = 202.0 / 230;
    EXPECT_DOUBLE_EQ(at("ok").y, 273);
    EXPECT_DOUBLE_EQ(at("up").y, 273 - 70 * dpad);
    EXPECT_DOUBLE_EQ(at("right").x, 160 + 80 * dpad);
    EXPECT_DOUBLE_EQ(height("up"), 90 * dpad);

    scenes::changeContent(app.director(), "abc");
    app.advance(5);
    // The pitch, round(220 / 4) - 10 = 45, is less than a key: four rows of 202 / 4 instead.
    EXPECT_DOUBLE_EQ(at("1").y, 172 + 50.5 / 2);
    EXPECT_DOUBLE_EQ(at("0").y, 172 + 50.5 / 2 + 3 * 50.5);
    EXPECT_DOUBLE_EQ(height("1"), 50.5);
    EXPECT_EQ(at("keyboard").x, 290);

    scenes::changeContent(app.director(), "tv");
    app.advance(5);
    EXPECT_EQ(at("channel_up").y, 270 - 55);
    EXPECT_EQ(RemoteApp::named(app.pad(), "ok")->contentBounds().yMin, 172);
    EXPECT_EQ(RemoteApp::named(app.pad(), "guide")->contentBounds().yMax, 270 + 104);

    scenes::changeContent(app.director(), "rec");
    app.advance(5);
    // Play's touches from 120 above ok to stop's 120 below, 240, in 202.
    const double rec = 202.0 / 240;
    EXPECT_DOUBLE_EQ(at("ok").y, 273);
    EXPECT_DOUBLE_EQ(at("play_pause").y, 273 - 80 * rec);
    EXPECT_DOUBLE_EQ(at("rec").x, 160 - 120 * rec);
    EXPECT_DOUBLE_EQ(height("stop"), 100 * rec);
}

TEST(Remote, TheFirstOpeningShowsTheInstructionOnceAndLeavingCleansThePadsUp)
{
    RemoteApp app;
    app.context->saveData.instructionSeen.remote = false;
    app.showRemote();
    EXPECT_EQ(app.director().popupCount(), 1);
    EXPECT_EQ(app.context->saveData.instructionSeen.remote, true);
    app.director().closePopup();
    app.advance(1000);
    app.showRemote();
    EXPECT_EQ(app.director().popupCount(), 0);
    EXPECT_EQ(app.events().front(), "Remote_Multi");

    app.director().registry().screens["other"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
    app.director().changeScene({ .moduleName = "other" });
    EXPECT_EQ(app.pad(), nullptr);
    EXPECT_EQ(app.bar(), nullptr);
}
