// One `kalvo-cli key HOST ok` as a whole process, beside its floor: one `curl -d ''` of the
// same request to the same box, each started, run and ended as a process of its own. The two
// run in pairs, alternately first, so that a loaded machine weighs on both alike; the figures
// are medians over the pairs. The box is kalvo-box-sim on loopback inside a private network
// namespace (the benchmark enters one through scripts/netns-run when it is not in one).

#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int pairs = 200;
constexpr int warmUp = 10;

double runMs(const std::vector<std::string>& argv, int devNull, bool& failed)
{
    const auto start = Clock::now();
    const pid_t child = testsupport::spawn(argv, { .standardOutput = devNull, .standardError = devNull });
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failed = true;
    return ms;
}

double percentile(std::vector<double> values, double at)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(at * static_cast<double>(values.size() - 1))];
}

}

int main(int argc, char** argv)
{
    if (!testsupport::inPrivateNetwork()) {
        if (argc > 1) {
            std::fprintf(stderr, "cli_key_start_bench: no private network namespace could be entered\n");
            return 1;
        }
        const std::string netnsRun = std::string(KALVO_SOURCE_DIR) + "/scripts/netns-run";
        execl(netnsRun.c_str(), netnsRun.c_str(), argv[0], "--inside", static_cast<char*>(nullptr));
        std::perror("cli_key_start_bench: scripts/netns-run");
        return 1;
    }

    testsupport::BoxSimProcess emulator(testsupport::loopbackArguments(1), testsupport::BoxSimProcess::RequestLog::none);
    if (!emulator.ready()) {
        std::fprintf(stderr, "cli_key_start_bench: kalvo-box-sim did not start\n%s\n", emulator.startupOutput().c_str());
        return 1;
    }
    const std::string box = emulator.boxes().front();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string documents = "--documents=/nonexistent/kalvo-cli-bench";
    const std::vector<std::string> cli { KALVO_CLI_PROGRAM, documents, "key", box, "ok" };
    const std::vector<std::string> curl { "curl", "-s", "-o", "/dev/null", "-d", "", "http://" + box + "/RemoteControl/KeyHandling/sendKey?key=ok" };

    bool failed = false;
    for (int i = 0; i < warmUp; ++i) {
        runMs(cli, devNull, failed);
        runMs(curl, devNull, failed);
    }
    std::vector<double> ours, floor, ratios;
    for (int i = 0; i < pairs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = runMs(cli, devNull, failed);
            b = runMs(curl, devNull, failed);
        } else {
            b = runMs(curl, devNull, failed);
            a = runMs(cli, devNull, failed);
        }
        ours.push_back(a);
        floor.push_back(b);
        ratios.push_back(a / b);
    }
    if (failed) {
        std::fprintf(stderr, "cli_key_start_bench: a run failed (kalvo-cli or curl did not exit 0)\n");
        return 1;
    }
    std::printf("one key as a whole process, %d pairs against %s (ms: median, p10, p90)\n", pairs, box.c_str());
    std::printf("  kalvo-cli key HOST ok  %6.2f  %6.2f  %6.2f\n", percentile(ours, 0.5), percentile(ours, 0.1), percentile(ours, 0.9));
    std::printf("  curl -d ''             %6.2f  %6.2f  %6.2f\n", percentile(floor, 0.5), percentile(floor, 0.1), percentile(floor, 0.9));
    std::printf("  ratio of the pairs     %6.2f  %6.2f  %6.2f   (target: at most 1.10)\n", percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.9));
    return 0;
}
