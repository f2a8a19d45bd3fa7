#include "sim/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sim;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Keeps this thread on one CPU for the test's life, and a busy child process there beside it.
struct OneBusyCpu {
    cpu_set_t previous {};
    pid_t busy = -1;

    OneBusyCpu()
    {
        sched_getaffinity(0, sizeof previous, &previous);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &previous)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
        busy = fork();
        if (busy == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                asm volatile("" ::: "memory");
        }
        // Let the competitor get going before a turn is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~OneBusyCpu()
    {
        kill(busy, SIGKILL);
        waitpid(busy, nullptr, 0);
        sched_setaffinity(0, sizeof previous, &previous);
    }
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The app's own work: `cpuMs` of this thread's time on a CPU, however long others make it take.
void work(double cpuMs)
{
    const double started = threadCpuMs();
    while (threadCpuMs() - started < cpuMs) {
    }
}

}

TEST(Watchdog, ATurnLongOnlyBecauseAnotherProgramHadTheCpuIsNotReported)
{
    if (!std::filesystem::exists("/proc/thread-self/schedstat"))
        GTEST_SKIP() << "the kernel does not tell a thread's run-queue wait";
    Watchdog watchdog(150);
    OneBusyCpu shared;
    // 100 ms of work beside a competitor that has the CPU half the time: about 200 ms of wall time.
    watchdog.turnStarted();
    const auto started = Clock::now();
    work(100);
    const double wallMs = msSince(started);
    ASSERT_GT(wallMs, 150) << "the competitor did not share the CPU";
    EXPECT_EQ(watchdog.turnEnded(wallMs), "");
    EXPECT_GE(watchdog.longestMs(), 95);
    EXPECT_LT(watchdog.longestMs(), 150);
}

TEST(Watchdog, ATurnThatWorksOrBlocksPastTheLimitIsReported)
{
    Watchdog watchdog(100);
    for (bool blocks : { false, true }) {
        watchdog.turnStarted();
        const auto started = Clock::now();
        if (blocks)
            std::this_thread::sleep_for(std::chrono::milliseconds(130));
        else
            work(130);
        const std::string line = watchdog.turnEnded(msSince(started));
        EXPECT_TRUE(line.starts_with("watchdog: a turn of the loop took 1")) << (blocks ? "blocking: " : "working: ") << line;
    }
    // A screenshot's time is the test's, not the app's.
    watchdog.turnStarted();
    const auto started = Clock::now();
    work(130);
    watchdog.leaveOut(60);
    EXPECT_EQ(watchdog.turnEnded(msSince(started)), "");
    EXPECT_EQ(watchdog.summary().substr(0, 16), "loop: 3 turns, t");
    EXPECT_GE(watchdog.longestMs(), 130);
}
