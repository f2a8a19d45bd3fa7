#include "engine/core/Clock.h"
#include "engine/core/Loop.h"
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// A loop without HTTP on the real clock, as tools use it.
struct LoopTest : testing::Test {
    engine::RealClock clock;
    engine::Scheduler scheduler { clock };
    engine::Loop loop { scheduler, nullptr };
};

}

TEST_F(LoopTest, timers_fire_when_due_and_not_before)
{
    double firedAt = -1;
    const double start = clock.nowMs();
    scheduler.after(40, [&] { firedAt = clock.nowMs(); });
    while (firedAt < 0 && clock.nowMs() - start < 2000)
        loop.runOnce();
    EXPECT_GE(firedAt - start, 40);
    EXPECT_LT(firedAt - start, 1000);
}

TEST_F(LoopTest, a_readable_watched_fd_runs_the_pumps)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    loop.watchFd(pipeFds[0]);
    loop.watchFd(pipeFds[0]);
    std::string input;
    loop.addPump([&] {
        char buffer[16];
        // The pipe is blocking: read only what the poll said is there.
        pollfd fd { pipeFds[0], POLLIN, 0 };
        if (::poll(&fd, 1, 0) == 1)
            input.append(buffer, static_cast<size_t>(::read(pipeFds[0], buffer, sizeof buffer)));
    });
    std::thread writer([&] { [[maybe_unused]] auto n = ::write(pipeFds[1], "tap", 3); });
    const double start = clock.nowMs();
    while (input.empty() && clock.nowMs() - start < 2000)
        loop.runOnce();
    writer.join();
    EXPECT_EQ(input, "tap");
    loop.unwatchFd(pipeFds[0]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(LoopTest, quit_from_another_thread_ends_run_and_run_can_start_again)
{
    int turnsAfterQuit = 0;
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        loop.quit();
    });
    loop.run();
    quitter.join();
    // The request was consumed: a second run goes on until the next quit.
    scheduler.after(20, [&] {
        ++turnsAfterQuit;
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(turnsAfterQuit, 1);
}
