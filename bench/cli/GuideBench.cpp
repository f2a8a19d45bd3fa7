// The time `kalvo-cli guide` takes for 500 channels and 13 days against kalvo-box-sim on
// loopback (run it in a private network namespace: scripts/netns-run), beside the floor: the same requests (those of the emulator's request log) asked
// again one after another by one curl process on one kept-alive connection, bodies dropped. The
// difference is what the tool itself costs: the Box link, its queue, the engine's loop, the
// parsing and the XMLTV writing. A bare in-process client's replay is shown too.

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
constexpr int runs = 5;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double wall = 0;
    double cpu = 0;
    long peakKilobytes = 0;
    int status = 0;
};

Timed runTimed(const std::vector<std::string>& argv, int devNull)
{
    const auto start = Clock::now();
    const pid_t child = testsupport::spawn(argv, { .standardOutput = devNull, .standardError = devNull });
    Timed timed;
    rusage usage {};
    wait4(child, &timed.status, 0, &usage);
    timed.wall = seconds(Clock::now() - start);
    timed.cpu = cpuSeconds(usage);
    timed.peakKilobytes = usage.ru_maxrss;
    return timed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

    const std::vector<std::string> cliCommand = { KALVO_CLI_PROGRAM, "guide", box, "--days", "-6..6", "--xmltv", guide.string() };
    // A first run, not counted, gives the requests that curl replays.
    const Timed warmUp = runTimed(cliCommand, devNull);
    if (!WIFEXITED(warmUp.status) || WEXITSTATUS(warmUp.status) != 0) {
        std::fprintf(stderr, "cli_guide_bench: kalvo-cli guide failed (status %d)\n", warmUp.status);
        return 1;
    }
    const std::vector<nlohmann::json> requests = emulator.log();

    // A bare in-process client asking the same requests on one connection, nothing else done.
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

    // The floor: curl asking the same addresses on one connection.
    const std::filesystem::path curlConfig = folder / "replay.curl";
    {
        std::ofstream config(curlConfig);
        for (const nlohmann::json& request : requests) {
            const std::string path = request.value("path", "");
            const std::string query = request.value("rawQuery", "");
            config << "url = \"http://" << emulator.host(0) << ":" << emulator.port(0) << (query.empty() ? path : path + "?" + query) << "\"\noutput = /dev/null\n";
        }
    }
    const std::vector<std::string> curlCommand = { "curl", "-s", "--noproxy", "*", "-H", "Content-Type: application/x-www-form-urlencoded", "-K", curlConfig.string() };

    // Paired runs, alternately first, so that both meet the same load of the machine.
    std::vector<double> cliSeconds, cliCpuSeconds, curlSeconds, curlCpuSeconds, wallRatios, cpuRatios;
    long peakKilobytes = 0;
    for (int run = 0; run < runs; ++run) {
        Timed cli, curl;
        if (run % 2 == 0) {
            cli = runTimed(cliCommand, devNull);
            curl = runTimed(curlCommand, devNull);
        } else {
            curl = runTimed(curlCommand, devNull);
            cli = runTimed(cliCommand, devNull);
        }
        if (!WIFEXITED(cli.status) || WEXITSTATUS(cli.status) != 0 || !WIFEXITED(curl.status) || WEXITSTATUS(curl.status) != 0) {
            std::fprintf(stderr, "cli_guide_bench: kalvo-cli guide (status %d) or the curl replay (status %d) failed\n", cli.status, curl.status);
            return 1;
        }
        peakKilobytes = std::max(peakKilobytes, cli.peakKilobytes);
        cliSeconds.push_back(cli.wall);
        cliCpuSeconds.push_back(cli.cpu);
        curlSeconds.push_back(curl.wall);
        curlCpuSeconds.push_back(curl.cpu);
        wallRatios.push_back(cli.wall / curl.wall);
        cpuRatios.push_back(cli.cpu / curl.cpu);
    }

    size_t programmes = 0;
    {
        std::ifstream in(guide);
        for (std::string line; std::getline(in, line);)
            programmes += line.find("<programme ") != std::string::npos;
    }
    std::printf("kalvo-cli guide, %d channels x 13 days, %zu requests, %zu programmes, XMLTV %.1f MB; medians of %d paired runs\n", channels, requests.size(), programmes,
        static_cast<double>(std::filesystem::file_size(guide)) / 1e6, runs);
    std::printf("  kalvo-cli guide (whole run)               %6.2f s  CPU %.2f s  best %6.2f s  peak memory %.0f MB\n", median(cliSeconds), median(cliCpuSeconds),
        *std::min_element(cliSeconds.begin(), cliSeconds.end()), static_cast<double>(peakKilobytes) / 1024);
    std::printf("  curl replay of the same requests (floor)  %6.2f s  CPU %.2f s  best %6.2f s  (one connection)\n", median(curlSeconds), median(curlCpuSeconds),
        *std::min_element(curlSeconds.begin(), curlSeconds.end()));
    std::printf("  kalvo-cli against the floor               %6.2f x wall (pairs from %.2f to %.2f), %.2f x CPU   (target: at most 1.05 x wall)\n", median(wallRatios),
        *std::min_element(wallRatios.begin(), wallRatios.end()), *std::max_element(wallRatios.begin(), wallRatios.end()), median(cpuRatios));
    std::printf("  emulator serving the same requests        %6.2f s  (a bare in-process client, one connection; %.1f MB of replies)\n", replaySeconds, static_cast<double>(bodyBytes) / 1e6);
    std::printf("  per request: kalvo-cli %.0f us, curl %.0f us, emulator %.0f us\n", median(cliSeconds) / static_cast<double>(requests.size()) * 1e6,
        median(curlSeconds) / static_cast<double>(requests.size()) * 1e6, replaySeconds / static_cast<double>(requests.size()) * 1e6);

    close(devNull);
    std::filesystem::remove_all(folder);
    return 0;
}
