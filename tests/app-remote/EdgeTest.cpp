// The remote at its edges: the swipe thresholds just below, at and just above, and the
// first-use hint saved before it shows.
#include "RemoteApp.h"

#include "app/scenes/remote.h"

using namespace kalvo;
using remotetest::RemoteApp;
using Texts = std::vector<std::string>;

namespace {

// A finger on empty space from `from`, moved straight to `to` in frames of 10 units, lifted at
// `lift` (where the last move left it, unless given).
void swipe(RemoteApp& app, engine::Point from, engine::Point to, std::optional<engine::Point> lift = std::nullopt)
{
    app.t.down(from.x, from.y);
    const int steps = std::max(1, static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / 10));
    for (int s = 1; s <= steps; ++s) {
        app.advance(1000 / 60.0);
        app.t.move(from.x + (to.x - from.x) * s / steps, from.y + (to.y - from.y) * s / steps);
    }
    const engine::Point end = lift.value_or(to);
    app.t.up(end.x, end.y);
}

}

TEST(SwipeThreshold, ASwipeIsDecidedOnlyBeyond100PointsAndActsOnlyBeyond15)
{
    struct Case {
        const char* name;
        engine::Point to;
        std::optional<engine::Point> lift;
        Texts keys;
    };
    const engine::Point start { 10, 260 };
    const std::vector<Case> cases {
        { "99 right", { 109, 260 }, {}, {} },
        { "100 right", { 110, 260 }, {}, {} },
        { "101 right", { 111, 260 }, {}, { "volume_up", "volume_up" } },
        { "100 up", { 10, 160 }, {}, {} },
        { "101 up", { 10, 159 }, {}, { "channel_up" } },
        { "101 down", { 10, 361 }, {}, { "channel_down" } },
        // Decided by a move, the swipe acts by where the finger is lifted.
        { "150 right, lifted 14 right", { 160, 260 }, engine::Point { 24, 260 }, {} },
        { "150 right, lifted 15 right", { 160, 260 }, engine::Point { 25, 260 }, {} },
        { "150 right, lifted 16 right", { 160, 260 }, engine::Point { 26, 260 }, { "volume_up", "volume_up" } },
        { "150 right, lifted 16 left", { 160, 260 }, engine::Point { -6, 260 }, { "volume_down", "volume_down" } },
        { "120 up, lifted 15 up", { 10, 140 }, engine::Point { 10, 245 }, {} },
        { "120 up, lifted 16 up", { 10, 140 }, engine::Point { 10, 244 }, { "channel_up" } },
        { "120 up, lifted 16 down", { 10, 140 }, engine::Point { 10, 276 }, { "channel_down" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteApp app;
        app.showRemote();
        app.forget();
        swipe(app, start, c.to, c.lift);
        app.advance(100); // a volume swipe's second key goes once the first is answered
        EXPECT_EQ(app.keys(), c.keys);
    }
}

TEST(FirstUse, TheRemoteSavesItsHintAsSeenBeforeShowingItAndNeverShowsItAgain)
{
    RemoteApp app;
    app.context->saveData.instructionSeen.remote = false;
    bool savedWhenShown = false;
    app.director().registry().popups[module::instruction] = [&](AppContext& context, const Value&) {
        savedWhenShown = app.savedDocument()["instructionSeen"]["remote"] == true;
        return std::make_unique<View>(context);
    };
    app.showRemote();
    EXPECT_EQ(app.director().popupCount(), 1);
    EXPECT_TRUE(savedWhenShown);
    app.director().closePopup();
    app.showRemote();
    EXPECT_EQ(app.director().popupCount(), 0);
}
