// CPU time and wake-ups of an app on a still screen, beside a floor: a process that wakes 60
// times a second and does nothing. Each runs for 5 s in a process of its own; the figures are
// that process's user and system time and its threads' sleeps (voluntary context switches)
// over those 5 s, the app's start left out. The app is the shell's setup: the real clock and
// loop with HTTP, the sound (SDL's dummy driver) with a click played before the still spell as
// the last tap would, a headless screen drawn by the renderer from a quiet frame listener, and a
// screen of a few hundred objects. It is measured still, and still but with a frame listener
// (what every still screen cost while the loop woke for each frame).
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

// What a process has used so far, all its threads: CPU seconds (user + system) and sleeps.
struct Usage {
    double cpu = 0;
    long wakes = 0;
    Usage operator-(const Usage& o) const { return { cpu - o.cpu, wakes - o.wakes }; }
};

Usage usageNow()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return { seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw };
}

// What `work` reports (what its still spell used, without its start), run in a child process.
Usage ofChild(const std::function<Usage()>& work)
{
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0)
        return { -1, -1 };
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Usage used = work();
        std::fflush(stdout);
        [[maybe_unused]] ssize_t written = write(channel[1], &used, sizeof used);
        _exit(0);
    }
    close(channel[1]);
    Usage used { -1, -1 };
    [[maybe_unused]] ssize_t got = read(channel[0], &used, sizeof used);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return used;
}

Usage wakeAt60Hz()
{
    const Usage start = usageNow();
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
    return usageNow() - start;
}

Usage stillApp(bool frameListener)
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
    // A click, as the last tap made; the first frame is drawn, the textures made and the click
    // heard out before the still spell is measured.
    const int click = engine.sound().load("Audio/Tock.wav");
    auto tap = engine.scheduler().after(100, [&] { engine.sound().play(click); });
    const double stillFromMs = 100 + SdlSound::closeAfterMs + 500;
    Usage start;
    auto begin = engine.scheduler().after(stillFromMs, [&] { start = usageNow(); });
    auto end = engine.scheduler().after(stillFromMs + runSeconds * 1000, [&] { loop.quit(); });
    loop.run();
    const Usage used = usageNow() - start;
    std::printf("    (%llu frames drawn)\n", static_cast<unsigned long long>(renderer.stats().frames));
    std::filesystem::remove_all(temporary);
    return used;
}

void print(const char* what, const Usage& used)
{
    std::printf("%-52s %7.1f ms  (%.2f %% of a core)  %6.1f wakes a second\n", what, used.cpu * 1000, used.cpu / runSeconds * 100, static_cast<double>(used.wakes) / runSeconds);
}

}

int main()
{
    std::printf("CPU time and sleeps over %.0f s, each in a process of its own\n", runSeconds);
    const Usage floor = ofChild(wakeAt60Hz);
    print("floor: a process waking at 60 Hz doing nothing", floor);
    const Usage idle = ofChild([] { return stillApp(false); });
    print("the app on a still screen", idle);
    const Usage listened = ofChild([] { return stillApp(true); });
    print("the app on a still screen, with a frame listener", listened);
    std::printf("still app / floor: %.2f in CPU, %.2f in wakes\n", idle.cpu / std::max(floor.cpu, 1e-9), static_cast<double>(idle.wakes) / std::max(1.0, static_cast<double>(floor.wakes)));
    return 0;
}
