// The start as a user meets it: from the process start of kalvo-pilot (headless, iphone4) to its
// first frame and to the menu, with one saved box that answers the search (kalvo-box-sim on
// 127.0.0.2:80, answers within 100 ms of the search). Beside it the floor, taken in turns with
// it: the smallest SDL program with one window (start_floor), to its first frame. Runs inside a
// private network namespace:
//     scripts/netns-run build/bench/start/start_bench [RUNS]
// Prints the median, the fastest and the slowest of RUNS (5) starts of each, and the ratio of
// the medians.
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double firstFrameMs = -1;
    double menuMs = -1;
};

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A program's start to the lines it prints (the first frame; the menu when `toMenu`): its
// standard output is read line by line as it comes, each line timed on arrival.
Start timeStart(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool toMenu)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const Clock::time_point t0 = Clock::now();
    const pid_t child = testsupport::spawn(argv, { .standardOutput = fds[1], .environment = environment });
    close(fds[1]);
    Start start;
    std::string pending;
    char buffer[4096];
    while ((start.firstFrameMs < 0 || (toMenu && start.menuMs < 0)) && since(t0) < 30000) {
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (start.firstFrameMs < 0 && line.find("first frame drawn") != std::string::npos)
                start.firstFrameMs = since(t0);
            if (line.find("-- Director: build custom: menu") != std::string::npos)
                start.menuMs = since(t0);
        }
    }
    close(fds[0]);
    testsupport::terminate(child);
    return start;
}

Start floorOnce()
{
    return timeStart({ START_FLOOR }, { "SDL_VIDEODRIVER=dummy" }, false);
}

Start startOnce(const std::filesystem::path& root)
{
    std::filesystem::remove_all(root / "documents");
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,)"
                                                  << R"("stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2","ads":{}})";
    std::ofstream(root / "script.txt") << "wait 30000\nquit\n";
    return timeStart({ KALVO_PILOT, "--headless", "--device", "iphone4", "--network", "wifi", "--content-server", "127.0.0.1:8080", "--documents", (root / "documents").string(), "--temp",
                         (root / "tmp").string(), "--script", (root / "script.txt").string() },
        { "SDL_AUDIODRIVER=dummy" }, true);
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? -1 : ms[ms.size() / 2];
}

void print(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty() || ms.front() < 0) {
        std::printf("%-40s not reached\n", what);
        return;
    }
    std::printf("%-40s runs=%zu  median %7.1f ms  min %7.1f ms  max %7.1f ms\n", what, ms.size(), ms[ms.size() / 2], ms.front(), ms.back());
}

}

int main(int argc, char** argv)
{
    if (!testsupport::inPrivateNetwork()) {
        std::printf("start_bench: runs only in a private network namespace: scripts/netns-run %s\n", argv[0]);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" }, testsupport::BoxSimProcess::RequestLog::none);
    if (!sim.ready()) {
        std::fprintf(stderr, "start_bench: kalvo-box-sim did not start: %s\n", sim.startupOutput().c_str());
        return 1;
    }
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-start-bench-" + std::to_string(getpid()));
    std::vector<double> frames, menus, floors;
    for (int i = 0; i < runs; ++i) {
        floors.push_back(floorOnce().firstFrameMs);
        const Start start = startOnce(root);
        frames.push_back(start.firstFrameMs);
        menus.push_back(start.menuMs);
    }
    std::filesystem::remove_all(root);
    print("process start to the first frame", frames);
    print("floor: a one-window SDL program, to it", floors);
    std::printf("the app's first frame against the floor: %.2f x (target at most 2 x)\n", median(frames) / median(floors));
    print("process start to the menu (one box)", menus);
    return 0;
}
