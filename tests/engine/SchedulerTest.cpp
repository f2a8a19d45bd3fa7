/*
 * Exercises timers and frame subscriptions on virtual time. Callbacks run while advance() moves
 * the clock, so each test sets its timers, steps to just before or onto a due time and compares
 * what was recorded. Handles are used to pause, resume and cancel between steps or from inside a
 * callback.
 */
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct SchedulerTest : ::testing::Test {
    TestEngine t;
    Scheduler& timers() { return t->scheduler(); }
};

}

TEST_F(SchedulerTest, TimersFireInDueOrderAndTiesInCreationOrder)
{
    std::vector<std::string> order;
    // Created first but due last, so the due time must outrank the order of creation, which only
    // settles the tie at 10.
    timers().after(30, [&] { order.push_back("c@30"); });
    timers().after(10, [&] { order.push_back("a@10"); });
    timers().after(10, [&] { order.push_back("b@10"); });
    t.advance(29);
    EXPECT_EQ(order, (std::vector<std::string> { "a@10", "b@10" }));
    t.advance(1);
    EXPECT_EQ(order.back(), "c@30");
}

TEST_F(SchedulerTest, RepeatingTimerFiresItsCountOnAFixedGridAndStops)
{
    std::vector<double> times;
    std::vector<int> firings;
    // Three firings at 200, 400 and 600, numbered from 1. The clock runs on to 1000, where a timer
    // that ignored its count would have fired five times.
    timers().every(200, 3, [&](int n) {
        times.push_back(t.clock().nowMs());
        firings.push_back(n);
    });
    t.advance(1000);
    EXPECT_EQ(times, (std::vector<double> { 200, 400, 600 }));
    EXPECT_EQ(firings, (std::vector<int> { 1, 2, 3 }));
}

TEST_F(SchedulerTest, PausedTimerKeepsItsRemainingTime)
{
    double firedAt = -1;
    auto timer = timers().after(100, [&] { firedAt = t.clock().nowMs(); });
    t.advance(40);
    timer.pause();
    t.advance(500);
    EXPECT_EQ(firedAt, -1);
    EXPECT_TRUE(timer.isActive());
    // 40 of the 100 ms had passed before the pause, so 60 remain. Resumed at 540, the timer is due
    // at 600 and must still be silent at 599.
    timer.resume();
    t.advance(59);
    EXPECT_EQ(firedAt, -1);
    t.advance(1);
    EXPECT_EQ(firedAt, 600);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(SchedulerTest, CancelledTimerNeverFiresEvenFromInsideAnotherCallback)
{
    int fired = 0;
    TimerHandle second;
    // Both timers are due at 10 and this one was created first, so it runs first and cancels the
    // other within the same instant. The handle is declared beforehand so that the callback can
    // refer to it.
    timers().after(10, [&] { second.cancel(); });
    second = timers().after(10, [&] { ++fired; });
    TimerHandle endless;
    // A count of 0 repeats without end. The timer cancels itself from its own callback at the
    // third firing.
    endless = timers().every(5, 0, [&](int n) {
        if (n == 3)
            endless.cancel();
    });
    t.advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(endless.isActive());
}

TEST_F(SchedulerTest, FramesComeSixtyTimesASecondAndStopWithTheirSubscription)
{
    int frames = 0;
    auto subscription = timers().onFrame([&](double) { ++frames; });
    t.advance(1000);
    EXPECT_EQ(frames, 60);
    subscription.cancel();
    t.advance(1000);
    EXPECT_EQ(frames, 60);
}
