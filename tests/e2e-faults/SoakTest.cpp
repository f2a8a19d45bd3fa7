// A soak of the real program: after the start, the remote's ok pressed every 100 ms with the
// guide's timeline and grid scrolled between the rounds, for KALVO_SOAK_SECONDS (45 s unless
// set; 300 for the long soak, see tests/e2e-faults/README.md). The app's resident memory after
// the first round and after the last is printed and must stay flat, and the emulator's log
// must hold every key pressed.

#include "e2e-faults/PilotProcess.h"
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// One round of about 10 s: 60 presses of ok, then the guide scrolled and the remote again.
std::string round()
{
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "tap 160 270\nwait 83\n";
    s += "tap 100 40\nwait 1200\ndrag 400 600 150 450 300\nwait 300\ndrag 150 450 400 700 300\nwait 300\n"
         "tap 170 40\nwait 1000\ndrag 160 420 160 150 300\nwait 300\ndrag 160 150 160 420 300\nwait 300\n"
         "tap 30 40\nwait 800\n";
    return s;
}

}

TEST(Soak, PressesEvery100MsKeepMemoryFlatAndLoseNoKey)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const char* given = std::getenv("KALVO_SOAK_SECONDS");
    const int seconds = given ? std::max(20, std::atoi(given)) : 45;
    const int rounds = std::max(2, seconds / 10);

    const auto root = std::filesystem::temp_directory_path() / ("kalvo-soak-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,
        "stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2","ads":{}})";
    testsupport::BoxSimProcess emulator({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(emulator.ready()) << emulator.startupOutput();

    std::string script = "wait 15500\ntap 30 40\nwait 800\n" + round() + "hold first\n";
    for (int i = 1; i < rounds; ++i)
        script += round();
    script += "wait 1000\nhold last\nquit\n";
    long firstKib = 0, lastKib = 0;
    const auto result = testsupport::runPilot(KALVO_PILOT, { .root = root, .screenshots = root / "shots", .watchdogMs = 1000 }, script,
        [&](const std::string& hold, pid_t pilot) { (hold == "first" ? firstKib : lastKib) = testsupport::residentKib(pilot); });
    ASSERT_EQ(result.exitStatus, 0) << result.console;

    const int pressed = 60 * rounds;
    int logged = 0;
    for (auto& request : emulator.requests("/RemoteControl/KeyHandling/sendKey"))
        logged += request["query"].value("key", "") == "ok";
    std::cout << "soak: " << rounds << " rounds (~" << rounds * 10 << " s), resident memory " << firstKib << " KiB after the first, " << lastKib
              << " KiB after the last (" << (lastKib - firstKib) << " KiB); ok pressed " << pressed << ", logged by the box " << logged
              << "; the longest turn of the loop " << result.longestTurnMs << " ms" << std::endl;
    EXPECT_EQ(logged, pressed);
    ASSERT_GT(firstKib, 0);
    // Flat: within 10 % (or 4 MiB) of where the first round left it, however long the soak.
    EXPECT_LE(lastKib - firstKib, std::max(4096L, firstKib / 10));
    std::filesystem::remove_all(root);
}
