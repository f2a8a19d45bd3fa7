#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Easing, CurvesStartAtZeroEndAtOneAndHaveTheirShape)
{
    struct Case {
        Easing easing;
        double atHalf;
    };
    const Case cases[] = {
        { Easing::linear, 0.5 },
        { Easing::inQuad, 0.25 },
        { Easing::outQuad, 0.75 },
        { Easing::inOutQuad, 0.5 },
        { Easing::inSine, 1 - std::cos(M_PI / 4) },
    };
    for (auto c : cases) {
        EXPECT_DOUBLE_EQ(ease(c.easing, 0), 0);
        EXPECT_DOUBLE_EQ(ease(c.easing, 1), 1);
        EXPECT_NEAR(ease(c.easing, 0.5), c.atHalf, 1e-9);
    }
    EXPECT_NEAR(ease(Easing::inOutQuad, 0.25), 0.125, 1e-9);
    // The elastic curve overshoots before it settles.
    double peak = 0;
    for (double t = 0; t <= 1; t += 0.01)
        peak = std::max(peak, ease(Easing::outElastic, t));
    EXPECT_GT(peak, 1.1);
}

TEST(Transitions, MovesWithTimeLandsExactlyAndCallsOnCompleteOnce)
{
    TestEngine t;
    auto& rect = t->display().newRect(t->stage(), 0, 0, 10, 10);
    int completed = 0;
    t->transitions().to(rect, { .x = 100, .alpha = 0, .time = 300, .easing = Easing::linear, .onComplete = [&] { ++completed; } });
    t.advance(150);
    EXPECT_NEAR(rect.x, 50, 100.0 / 18);
    t.advance(200);
    EXPECT_EQ(rect.x, 100);
    EXPECT_EQ(rect.alpha, 0);
    EXPECT_EQ(completed, 1);
}

TEST(Transitions, DelayReadsStartValuesWhenTheMoveBegins)
{
    TestEngine t;
    auto& rect = t->display().newRect(t->stage(), 0, 0, 10, 10);
    t->transitions().to(rect, { .x = 100, .time = 100, .delay = 200 });
    rect.x = 50; // changed during the delay: the move starts from here
    t.advance(200);
    EXPECT_EQ(rect.x, 50);
    t.advance(150);
    EXPECT_EQ(rect.x, 100);
}

TEST(Transitions, CancelByTagStopsOnlyThatTagAndSkipsOnComplete)
{
    TestEngine t;
    auto& a = t->display().newRect(t->stage(), 0, 0, 10, 10);
    auto& b = t->display().newRect(t->stage(), 0, 0, 10, 10);
    bool aDone = false;
    t->transitions().to(a, { .x = 100, .time = 100, .tag = "button", .onComplete = [&] { aDone = true; } });
    t->transitions().to(b, { .x = 100, .time = 100, .tag = "other" });
    auto& untagged = t->display().newRect(t->stage(), 0, 0, 10, 10);
    t->transitions().to(untagged, { .x = 100, .time = 100 });
    t.advance(50);
    t->transitions().cancel("button");
    t->transitions().pause("");
    t->transitions().cancel("");
    const double stoppedAt = a.x;
    t.advance(100);
    EXPECT_EQ(a.x, stoppedAt);
    EXPECT_FALSE(aDone);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(untagged.x, 100); // an empty tag names no transition
}

TEST(Transitions, PauseHoldsProgressAndRemovalEndsTheTransition)
{
    TestEngine t;
    auto& group = t->display().newGroup(t->stage());
    auto& rect = t->display().newRect(group, 0, 0, 10, 10);
    auto handle = t->transitions().to(rect, { .x = 100, .time = 100 });
    t.advance(50);
    handle.pause();
    const double held = rect.x;
    t.advance(500);
    EXPECT_EQ(rect.x, held);
    handle.resume();
    t.advance(20);
    EXPECT_GT(rect.x, held);
    EXPECT_LT(rect.x, 100);

    bool done = false;
    t->transitions().to(rect, { .y = 100, .time = 100, .onComplete = [&] { done = true; } });
    group.removeSelf();
    t.advance(200);
    EXPECT_FALSE(done);
    EXPECT_EQ(t->transitions().activeCount(), 0u);
}
