// The time `kalvo-cli guide` takes for 500 channels and 13 days against kalvo-box-sim on
// loopback, beside the emulator's own time to serve the same requests: those of its request
// log, asked again one after another on one kept-alive connection by a bare client. The
// difference is what the tool itself costs: the Box link, its queue, the engine's loop and
// the XMLTV writing.

#include "support/BoxSimProcess.h"
#include "support/Spawn.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int channels = 500;
constexpr int runs = 3;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}

int main()
{
    setenv("TZ", "Europe/Warsaw", 1);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kalvo-cli-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path guide = folder / "guide.xml";

    testsupport::BoxSimProcess emulator(testsupport::loopbackArguments(1, { "--channels", std::to_string(channels), "--days-back", "6", "--days-ahead", "6" }));
    if (!emulator.ready()) {
        std::fprintf(stderr, "cli_guide_bench: kalvo-box-sim did not start\n%s\n", emulator.startupOutput().c_str());
        return 1;
    }
    const std::string box = emulator.boxes().front();
    // kalvo-cli's progress bar and messages stay out of the figures.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    std::vector<double> cliSeconds;
    long peakKilobytes = 0;
    size_t logBeforeLastRun = 0;
    for (int run = 0; run < runs; ++run) {
        logBeforeLastRun = emulator.log().size(); // the requests of the last run are replayed below
        const auto start = Clock::now();
        const pid_t cli = testsupport::spawn({ KALVO_CLI_PROGRAM, "guide", box, "--days", "-6..6", "--xmltv", guide.string() }, { .standardError = devNull });
        int status = 0;
        rusage usage {};
        wait4(cli, &status, 0, &usage);
        cliSeconds.push_back(seconds(Clock::now() - start));
        peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cli_guide_bench: kalvo-cli guide failed (status %d)\n", status);
            return 1;
        }
    }

    // The emulator's own time: the same requests, on one connection, nothing else done.
    std::vector<nlohmann::json> requests = emulator.log();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(logBeforeLastRun));
    httplib::Client client(emulator.host(0), emulator.port(0));
    client.set_keep_alive(true);
    size_t bodyBytes = 0;
    const auto replayStart = Clock::now();
    for (const nlohmann::json& request : requests) {
        const std::string path = request.value("path", "");
        const std::string query = request.value("rawQuery", "");
        if (auto reply = client.Get(query.empty() ? path : path + "?" + query))
            bodyBytes += reply->body.size();
    }
    const double replaySeconds = seconds(Clock::now() - replayStart);
    const long long firstMs = requests.empty() ? 0 : requests.front().value("time", 0LL);
    const long long lastMs = requests.empty() ? 0 : requests.back().value("time", 0LL);

    std::sort(cliSeconds.begin(), cliSeconds.end());
    size_t programmes = 0;
    {
        std::ifstream in(guide);
        for (std::string line; std::getline(in, line);)
            programmes += line.find("<programme ") != std::string::npos;
    }
    std::printf("kalvo-cli guide, %d channels x 13 days, %zu requests, %zu programmes, XMLTV %.1f MB\n", channels, requests.size(), programmes,
        static_cast<double>(std::filesystem::file_size(guide)) / 1e6);
    std::printf("  kalvo-cli guide (whole run, %d runs)      median %6.2f s  best %6.2f s  peak memory %.0f MB\n", runs, cliSeconds[cliSeconds.size() / 2], cliSeconds.front(),
        static_cast<double>(peakKilobytes) / 1024);
    std::printf("  emulator serving the same requests        %6.2f s  (a bare client, one connection; %.1f MB of replies)\n", replaySeconds, static_cast<double>(bodyBytes) / 1e6);
    std::printf("  first to last request in the emulator log %6.2f s\n", static_cast<double>(lastMs - firstMs) / 1000);
    std::printf("  per request: kalvo-cli %.0f us, emulator %.0f us\n", cliSeconds[cliSeconds.size() / 2] / static_cast<double>(requests.size()) * 1e6,
        replaySeconds / static_cast<double>(requests.size()) * 1e6);

    close(devNull);
    std::filesystem::remove_all(folder);
    return 0;
}
