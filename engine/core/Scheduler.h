#pragma once

#include "engine/core/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler;
struct TimerState;
struct FrameEntry;

// A weak handle to a timer. Copies refer to the same timer; a handle of a timer that has
// finished or was cancelled does nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel();
    void pause();
    void resume();
    // True while the timer will still fire (paused timers count).
    bool isActive() const;

private:
    friend class Scheduler;
    explicit TimerHandle(std::weak_ptr<TimerState> state) : m_state(std::move(state)) {}
    std::weak_ptr<TimerState> m_state;
};

// A frame listener registration; the listener stops when this is destroyed or cancelled.
class FrameSubscription {
public:
    FrameSubscription() = default;
    FrameSubscription(FrameSubscription&&) noexcept = default;
    FrameSubscription& operator=(FrameSubscription&& other) noexcept;
    ~FrameSubscription() { cancel(); }
    void cancel();
    bool isActive() const;

private:
    friend class Scheduler;
    explicit FrameSubscription(std::weak_ptr<FrameEntry> entry) : m_entry(std::move(entry)) {}
    std::weak_ptr<FrameEntry> m_entry;
};

// Timers and frame events on the loop thread, driven by a Clock.
//  - Timers fire in order of due time, ties in order of creation.
//  - Frames come every 1000/60 ms while anything wants them: an onFrame listener, or a request
//    (requestFrame(); a timer that fires requests one, as its callback may change what shows).
//    Engine hooks (transitions, drawing) do not want frames by themselves, so that a still
//    screen lets the loop sleep; on the virtual clock every frame comes, as tests expect.
//    Early hooks run before listeners, quiet ones after those made before them.
//  - A callback may create or cancel timers and listeners, its own included.
class Scheduler {
public:
    static constexpr double framePeriodMs = 1000.0 / 60.0;

    explicit Scheduler(Clock& clock);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    Clock& clock() const { return m_clock; }
    double now() const { return m_clock.nowMs(); }

    // One-shot timer, `ms` from now.
    TimerHandle after(double ms, std::function<void()> onTimeout);
    // Repeating timer: fires every `ms`, `count` times (0: until cancelled); gets the firing
    // number from 1. The n-th firing is due n × ms after the call, whatever the callbacks take.
    TimerHandle every(double ms, int count, std::function<void(int firing)> onTimeout);

    // Called each frame with the frame time in ms.
    [[nodiscard]] FrameSubscription onFrame(std::function<void(double frameTime)> listener);
    // Same, but runs before every onFrame listener; for the engine's own per-frame work, which
    // asks for frames itself (requestFrame) while it has any to do.
    [[nodiscard]] FrameSubscription onFrameEarly(std::function<void(double frameTime)> listener);
    // Runs each frame in the order of onFrame listeners, but wants no frames of its own: the
    // shell's drawing, which has nothing to do while nothing else happens.
    [[nodiscard]] FrameSubscription onFrameQuiet(std::function<void(double frameTime)> listener);
    // Makes the next frame come (at its time on the frame grid), whether or not anything listens.
    void requestFrame() { m_frameRequested = true; }
    // Whether a frame will come: a listener wants them or one was requested.
    bool wantsFrame() const;

    // Real loop: fires every timer due by now, then the frame when one is due.
    void runDue();
    // Monotonic time at which runDue next has work (the next timer or frame).
    double nextWakeMs() const;
    size_t timerCount() const { return m_timers.size(); }

    // Virtual clock only: moves time forward by `ms`, firing every timer and frame that falls due,
    // in order, each at its own time.
    void advance(double ms);
    // Virtual clock only: advances until `done` returns true or `limitMs` have passed.
    bool advanceUntil(const std::function<bool()>& done, double limitMs = 60000);

private:
    friend class TimerHandle;
    using Key = std::pair<double, uint64_t>;

    void schedule(const std::shared_ptr<TimerState>& state, double due);
    void unschedule(TimerState& state);
    void fireTimer(std::shared_ptr<TimerState> state);
    void finish(TimerState& state);
    void fireFrame(double frameTime);
    FrameSubscription addFrameEntry(std::function<void(double)> listener, bool early, bool wantsFrames);
    double nextTimerDue() const;

    Clock& m_clock;
    VirtualClock* m_virtual;
    std::map<Key, std::shared_ptr<TimerState>> m_timers;
    // Every timer that will still fire, paused ones included.
    std::unordered_map<TimerState*, std::shared_ptr<TimerState>> m_live;
    uint64_t m_sequence = 0;
    std::vector<std::shared_ptr<FrameEntry>> m_frameEntries;
    int m_frameDispatchDepth = 0;
    double m_nextFrame = 0;
    bool m_frameRequested = true;
};

}
