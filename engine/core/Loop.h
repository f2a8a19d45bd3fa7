#pragma once

#include "engine/core/Scheduler.h"

#include <atomic>
#include <functional>
#include <poll.h>
#include <vector>

namespace engine {

class CurlHttp;

// The app's one event loop on the real clock. Each turn sleeps until there is work (the next
// timer or frame of the scheduler, a socket of an HTTP transfer, a watched descriptor, or
// wake()), then runs the pumps, delivers finished HTTP replies and fires what the scheduler has
// due. A reply or an input event reaches its callback within about a millisecond of arriving,
// even between frames; nothing is polled on a fixed period. On a still screen (no frame wanted,
// see Scheduler) the loop sleeps until the next timer or event.
//
// The shell's wiring:
//     engine::CurlHttp* curl = nullptr;
//     parts.makeHttp = [&](engine::Scheduler&) { auto h = std::make_unique<engine::CurlHttp>(); curl = h.get(); return h; };
//     parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::SystemUdp>(); };
//     parts.network = std::make_unique<engine::LinuxNetworkMonitor>(); // or a FixedNetwork
//     engine::Engine engine(std::move(parts));
//     engine::Loop loop(engine.scheduler(), curl);
//     loop.watchFd(ConnectionNumber(x11Display));  // input wakes the loop
//     loop.addPump([&] { while (SDL_PollEvent(&e)) ... });
//     loop.run();
//  - A pump must take everything that is waiting: the loop sleeps again until a descriptor
//    becomes ready anew, so input left queued inside a library waits for the next wake-up. A
//    descriptor that stays ready (its peer gone) keeps the loop turning: unwatch it.
//  - Events that a library raises on its own threads reach the loop by wake() (for SDL, from
//    an event watch).
//  - UDP sockets are not watched: their users read them from timers, never waiting.
// Every function but wake() and quit() belongs to the loop thread.
class Loop {
public:
    // Longest single sleep, so that a clock that jumps or a lost wake-up costs little.
    static constexpr double maxWaitMs = 1000;

    // `http` may be null (tests, tools); the loop then drives only the scheduler and the fds.
    Loop(Scheduler& scheduler, CurlHttp* http);
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Wakes the loop whenever `fd` is readable; watching a watched fd again does nothing.
    void watchFd(int fd);
    // Stops watching `fd`; an unknown fd is ignored.
    void unwatchFd(int fd);
    // Adds a function run after every wake-up, before replies and timers, to move input into
    // the engine.
    void addPump(std::function<void()> pump);

    // Ends the current or next sleep at once; safe from any thread.
    void wake();
    // Sleeps until there is work, then does one turn of it.
    void runOnce();
    // Runs turns until quit(); the request is then consumed, so run() may be called again.
    void run();
    // Makes run() return after the current turn; safe from any thread.
    void quit();

    // Called as every turn's work starts, and as it ends with the time the work took, the sleep
    // left out: a watchdog's view of how long the app kept the loop from input.
    std::function<void()> onTurnStart;
    std::function<void(double workMs)> onTurnEnd;

private:
    int sleepBudgetMs() const;
    // Whether a watched descriptor or a wake-up ended the wait.
    bool waitForWork(int timeoutMs);
    void drainWakeUps();

    Scheduler& m_scheduler;
    CurlHttp* m_http;
    int m_wakeFd;
    std::atomic<bool> m_quit { false };
    std::vector<int> m_watched;
    std::vector<std::function<void()>> m_pumps;
    std::vector<pollfd> m_pollFds; // rebuilt each turn in place, so an idle turn does not allocate
};

}
