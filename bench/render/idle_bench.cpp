// CPU time of an app on a still screen, beside a floor: a process that wakes 60 times a second
// and does nothing. Each runs for 5 s in a process of its own; the figures are that process's
// user and system time over those 5 s (the app's start left out). The app is the shell's setup: the real clock and loop with HTTP, the
// sound device (SDL's dummy driver), a headless screen drawn by the renderer from a quiet frame
// listener, and a screen of a few hundred objects. It is measured still, and still but with a
// frame listener (what every still screen cost while the loop woke for each frame).
#include "engine/Engine.h"
#include "engine/core/Loop.h"
#include "engine/net/CurlHttp.h"
#include "engine/net/SystemUdp.h"
#include "engine/platform/SdlSound.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;

namespace {

constexpr double runSeconds = 5;

// CPU seconds (user + system) of this process, all its threads.
double cpuNow()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU seconds that `work` reports (what its still spell cost, without its start), run in
// a child process.
double cpuOfChild(const std::function<double()>& work)
{
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double cpu = work();
        std::fflush(stdout);
        [[maybe_unused]] ssize_t written = write(channel[1], &cpu, sizeof cpu);
        _exit(0);
    }
    close(channel[1]);
    double cpu = -1;
    [[maybe_unused]] ssize_t got = read(channel[0], &cpu, sizeof cpu);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return cpu;
}

double wakeAt60Hz()
{
    const double start = cpuNow();
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = 1000000000L / 60;
    for (int i = 0; i < static_cast<int>(runSeconds * 60); ++i) {
        next.tv_nsec += period;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return cpuNow() - start;
}

double stillApp(bool frameListener)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(0);
    const auto temporary = std::filesystem::temp_directory_path() / ("kalvo-idle-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(temporary);
    const Viewport viewport { 320, 480, 640, 960 };
    auto screen = Screen::headless(640, 960);

    Engine::Parts parts;
    parts.clock = std::make_unique<RealClock>();
    parts.files.resourceDir = KALVO_ASSETS;
    parts.files.documentsDir = temporary;
    parts.files.temporaryDir = temporary;
    CurlHttp* http = nullptr;
    parts.makeHttp = [&](Scheduler&) {
        auto h = std::make_unique<CurlHttp>();
        http = h.get();
        return h;
    };
    parts.makeUdp = [](Scheduler&) { return std::make_unique<SystemUdp>(); };
    parts.network = std::make_unique<FixedNetwork>();
    parts.makeSound = [](Scheduler& scheduler) { return std::make_unique<SdlSound>(scheduler, KALVO_ASSETS); };
    auto fonts = std::make_unique<FontLibrary>(viewport.scale(), std::vector<std::filesystem::path> { KALVO_ASSETS });
    FontLibrary& fontLibrary = *fonts;
    parts.measurer = std::move(fonts);
    Engine engine(std::move(parts));
    engine.display().setContentSize(320, 480);
    for (int i = 0; i < 300; ++i) {
        auto& box = engine.display().newRoundedRect(engine.stage(), 10 + (i * 37) % 300, 10 + (i * 53) % 460, 60, 30, 6);
        box.setFillColor(0.2, 0.5, 0.8, 0.8);
        engine.display().newText(engine.stage(), "Kanał " + std::to_string(i), box.x, box.y, "Roboto-Regular", 12);
    }

    Renderer renderer(screen->renderer(), fontLibrary);
    renderer.viewport = viewport;
    Loop loop(engine.scheduler(), http);
    auto drawing = engine.scheduler().onFrameQuiet([&](double now) {
        screen->beginFrame();
        if (renderer.drawIfChanged(engine.stage(), &engine.native(), now))
            screen->present();
    });
    FrameSubscription listening;
    if (frameListener)
        listening = engine.scheduler().onFrame([](double) {});
    // The first frame is drawn and the textures made before the still spell is measured.
    double start = 0;
    auto begin = engine.scheduler().after(500, [&] { start = cpuNow(); });
    auto end = engine.scheduler().after(500 + runSeconds * 1000, [&] { loop.quit(); });
    loop.run();
    const double cpu = cpuNow() - start;
    std::printf("    (%llu frames drawn)\n", static_cast<unsigned long long>(renderer.stats().frames));
    std::filesystem::remove_all(temporary);
    return cpu;
}

}

int main()
{
    std::printf("CPU time over %.0f s, each in a process of its own\n", runSeconds);
    const double floor = cpuOfChild(wakeAt60Hz);
    std::printf("%-52s %7.1f ms  (%.2f %% of a core)\n", "floor: a process waking at 60 Hz doing nothing", floor * 1000, floor / runSeconds * 100);
    const double idle = cpuOfChild([] { return stillApp(false); });
    std::printf("%-52s %7.1f ms  (%.2f %% of a core)\n", "the app on a still screen", idle * 1000, idle / runSeconds * 100);
    const double listened = cpuOfChild([] { return stillApp(true); });
    std::printf("%-52s %7.1f ms  (%.2f %% of a core)\n", "the app on a still screen, with a frame listener", listened * 1000, listened / runSeconds * 100);
    std::printf("still app / floor: %.2f\n", idle / std::max(floor, 1e-9));
    return 0;
}
