#include "engine/render/Bands.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace engine;

// A program held to a few cores (taskset, a container's CPU share) paints in as many bands as
// it has cores, not as the machine has: more threads than cores would only take turns.
TEST(Bands, AsManyAsTheCoresTheProcessMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cores.push_back(cpu);
    }
    for (size_t held = 1; held <= std::min<size_t>(cores.size(), 3); ++held) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < held; ++i)
            CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(Bands::forThisMachine(), static_cast<int>(held));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(Bands::forThisMachine(), std::min(static_cast<int>(cores.size()), 8));
}
