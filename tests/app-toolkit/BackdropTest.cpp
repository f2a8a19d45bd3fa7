#include "support/TestApp.h"

#include "app/libs/core/backdrop.h"

#include <gtest/gtest.h>

using namespace kalvo;

// A popup opened by a finger's release lies under that finger: the same release's tap must not
// close it at once (the row menu of the box list did, on Android).
TEST(Backdrop, OnlyAFingerThatCameDownOnTheBackdropLetsGoOfIt)
{
    kalvo::testing::TestApp app;
    auto& display = app.engine().display();
    int released = 0;
    engine::Rect* backdrop = nullptr;
    auto& opener = display.newRect(*app.screens, 160, 240, 100, 100);
    opener.touchListener = [&](engine::TouchEvent& event) {
        if (event.phase == engine::TouchPhase::ended && !backdrop)
            backdrop = &newBackdrop(display, *app.popups, { .alpha = 0.5, .onRelease = [&] { ++released; } });
        return true;
    };
    app.tap(160, 240);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(released, 0);

    app.tap(20, 20);
    EXPECT_EQ(released, 1);
}
