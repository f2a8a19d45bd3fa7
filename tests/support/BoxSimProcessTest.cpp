#include "support/BoxSimProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using testsupport::BoxSimProcess;

TEST(BoxSimProcess, AnEmulatorThatRejectsItsArgumentsIsNotReadyAndTheMessageSaysHowItEnded)
{
    BoxSimProcess sim({ "--box", "nonsense" });
    EXPECT_FALSE(sim.ready());
    EXPECT_TRUE(sim.boxes().empty());
    EXPECT_NE(sim.startupOutput().find("did not print \"ready\": it exited with status 2"), std::string::npos) << sim.startupOutput();
    // It was waited for at once: no child of this test is left, not even a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}
