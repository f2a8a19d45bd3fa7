// Frames on the real loop's path (runDue and nextWakeMs) come only while something wants them.
#include "engine/anim/Transitions.h"
#include "engine/core/Scheduler.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

struct IdleFramesTest : ::testing::Test {
    VirtualClock clock;
    Scheduler scheduler { clock };
    std::vector<double> drawn;
    // The shell's drawing: runs every frame, wants none.
    FrameSubscription drawing = scheduler.onFrameQuiet([this](double t) { drawn.push_back(t); });

    // What the loop does: sleeps until the next wake-up (none within `ms`: to the end), runs it.
    void runFor(double ms)
    {
        const double end = clock.nowMs() + ms;
        for (;;) {
            const double next = scheduler.nextWakeMs();
            if (!std::isfinite(next) || next > end)
                break;
            clock.setNowMs(std::max(clock.nowMs(), next));
            scheduler.runDue();
        }
        clock.setNowMs(end);
    }
};

}

TEST_F(IdleFramesTest, AStillScreenSleepsUntilATimerAndDrawsWhatItChanged)
{
    runFor(100); // the first frame draws the first picture, then nothing wants one
    drawn.clear();
    EXPECT_FALSE(scheduler.wantsFrame());
    EXPECT_TRUE(std::isinf(scheduler.nextWakeMs()));
    runFor(5000);
    EXPECT_TRUE(drawn.empty());

    // A timer wakes the loop at its time, and the next frame on the grid draws what it did.
    bool fired = false;
    auto timer = scheduler.after(1000, [&] { fired = true; });
    EXPECT_DOUBLE_EQ(scheduler.nextWakeMs(), clock.nowMs() + 1000);
    runFor(1100);
    EXPECT_TRUE(fired);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_LE(drawn[0] - 6100, 1000.0 / 60 + 1e-9);
    EXPECT_FALSE(scheduler.wantsFrame());

    // A request (input, a reply) gets the frame whose time has come, at once.
    drawn.clear();
    scheduler.requestFrame();
    EXPECT_LE(scheduler.nextWakeMs(), clock.nowMs());
    runFor(200);
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(IdleFramesTest, ListenersAndTransitionsGetEveryFrameAndOneMoreWhenTheyStop)
{
    runFor(100);
    drawn.clear();
    int heard = 0;
    auto listener = scheduler.onFrame([&](double) { ++heard; });
    runFor(1000);
    EXPECT_GE(heard, 59);
    EXPECT_LE(heard, 61);
    EXPECT_EQ(drawn.size(), static_cast<size_t>(heard));
    listener.cancel();
    drawn.clear();
    runFor(1000);
    EXPECT_LE(drawn.size(), 1u);

    // A transition of 400 ms: frames throughout, its end drawn, then sleep.
    Transitions transitions(scheduler);
    Rect box(10, 10);
    drawn.clear();
    transitions.to(box, { .x = 100, .time = 400 });
    runFor(200);
    EXPECT_GT(box.x, 0);
    EXPECT_LT(box.x, 100);
    runFor(1000);
    EXPECT_DOUBLE_EQ(box.x, 100);
    EXPECT_GE(drawn.size(), 23u);
    EXPECT_LE(drawn.size(), 26u);
    EXPECT_FALSE(scheduler.wantsFrame());
}
