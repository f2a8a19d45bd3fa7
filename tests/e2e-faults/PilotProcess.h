#pragma once

// kalvo-pilot, headless and scripted, as a child process whose console the test reads as it
// comes: a "hold: NAME" line runs the test's handler for NAME (which switches a fault, restarts
// the emulator, ...), and the script then goes on (SIGUSR1). Runs only inside a private network
// namespace, as the app searches by multicast.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The longest turn of the app's loop a run allows (its watchdog's limit): 100 ms, and 400 under
// the sanitizers, where every turn costs several times as much.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double turnLimitMs = 400;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double turnLimitMs = 400;
#else
inline constexpr double turnLimitMs = 100;
#endif
#else
inline constexpr double turnLimitMs = 100;
#endif

struct PilotRunResult {
    int exitStatus = -1; // -1: it did not exit by itself (a signal)
    std::string console;
    // From the watchdog: the longest turn of the loop, and the turns longer than its limit.
    double longestTurnMs = -1;
    std::vector<std::string> slowTurns;
};

struct PilotRunOptions {
    std::string device = "iphone4";
    std::string platform = "ios";
    std::string network = "wifi";
    std::filesystem::path root;        // documents/, tmp/ and the script go here
    std::filesystem::path screenshots; // where the script's screenshots go
    double watchdogMs = 100;
};

// Runs the script to its end; `onHold` is called on the test's thread for each hold, in order,
// while the app waits.
PilotRunResult runPilot(const std::string& program, const PilotRunOptions& options, const std::string& script,
    const std::function<void(const std::string& hold, pid_t pilot)>& onHold);

// The process's resident memory in KiB (VmRSS), 0 when it cannot be read.
long residentKib(pid_t process);

// A GET to HOST:PORT on loopback, for the emulator's control interface: the status code, or -1.
int httpGet(const std::string& host, int port, const std::string& target);

}
