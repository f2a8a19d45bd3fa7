/*
 * Keeps timers in a map sorted by due time and then sequence number, and frame listeners in a list
 * with the early ones in front. On the real clock runDue() fires what is due by now; on the
 * virtual clock advance() moves time from one due point to the next. Handles hold weak pointers,
 * and a timer whose owner is null is over. A waiting timer is in both m_timers and m_live, a
 * paused one in m_live alone, which keeps its state alive until resume() or cancel().
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace engine {

// One timer. `due` and `sequence` form its key in m_timers, so they must not change while
// `scheduled` is true.
struct TimerState {
    Scheduler* owner = nullptr;
    double period = 0;
    int count = 1; // 0: endless
    int fired = 0;
    bool repeating = false;
    bool paused = false;
    double due = 0;
    double remaining = 0; // while paused
    uint64_t sequence = 0;
    bool scheduled = false;
    std::function<void()> once;
    std::function<void(int)> repeat;
};

// One frame listener. Cancelling only clears `alive`; the entry stays in the list until a dispatch
// has ended.
struct FrameEntry {
    Scheduler* owner = nullptr;
    bool early = false;
    bool wantsFrames = true;
    bool alive = true;
    std::function<void(double)> listener;
};

void TimerHandle::cancel()
{
    auto state = m_state.lock();
    if (!state || !state->owner)
        return;
    Scheduler* owner = state->owner;
    // A paused timer has no entry in m_timers to remove.
    if (state->scheduled)
        owner->unschedule(*state);
    owner->finish(*state);
}

void TimerHandle::pause()
{
    auto state = m_state.lock();
    if (!state || !state->owner || state->paused)
        return;
    state->paused = true;
    // Due at 500 and paused at 300 leaves 200; resumed at 1000, it is due at 1200. A timer already
    // overdue leaves 0 and fires in the first turn after resume.
    state->remaining = std::max(0.0, state->due - state->owner->now());
    if (state->scheduled)
        state->owner->unschedule(*state);
}

void TimerHandle::resume()
{
    auto state = m_state.lock();
    if (!state || !state->owner || !state->paused)
        return;
    state->paused = false;
    state->owner->schedule(state, state->owner->now() + state->remaining);
}

bool TimerHandle::isActive() const
{
    auto state = m_state.lock();
    return state && state->owner;
}

FrameSubscription& FrameSubscription::operator=(FrameSubscription&& other) noexcept
{
    if (this != &other) {
        // Overwriting the weak pointer alone would leave the old listener running with nothing to
        // cancel it.
        cancel();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void FrameSubscription::cancel()
{
    if (auto entry = m_entry.lock())
        entry->alive = false;
    m_entry.reset();
}

bool FrameSubscription::isActive() const
{
    auto entry = m_entry.lock();
    return entry && entry->alive && entry->owner;
}

// m_virtual is null for any clock but a VirtualClock, which is what advance() asserts on.
Scheduler::Scheduler(Clock& clock)
    : m_clock(clock)
    , m_virtual(dynamic_cast<VirtualClock*>(&clock))
{
    m_nextFrame = m_clock.nowMs() + framePeriodMs;
}

Scheduler::~Scheduler()
{
    // A state that someone still holds then counts as over, and its handle no longer reaches for
    // this scheduler.
    for (auto& [pointer, state] : m_live) {
        state->owner = nullptr;
        state->scheduled = false;
    }
    for (auto& entry : m_frameEntries)
        entry->owner = nullptr;
}

TimerHandle Scheduler::after(double ms, std::function<void()> onTimeout)
{
    auto state = std::make_shared<TimerState>();
    state->owner = this;
    state->once = std::move(onTimeout);
    schedule(state, now() + std::max(0.0, ms));
    return TimerHandle(state);
}

TimerHandle Scheduler::every(double ms, int count, std::function<void(int)> onTimeout)
{
    auto state = std::make_shared<TimerState>();
    state->owner = this;
    state->repeating = true;
    state->period = std::max(0.0, ms);
    // A negative count becomes 0 and so repeats until cancelled.
    state->count = std::max(0, count);
    state->repeat = std::move(onTimeout);
    schedule(state, now() + state->period);
    return TimerHandle(state);
}

void Scheduler::finish(TimerState& state)
{
    state.owner = nullptr;
    m_live.erase(&state);
}

void Scheduler::schedule(const std::shared_ptr<TimerState>& state, double due)
{
    // Does nothing for a repeat or a resumed timer, which is in m_live already.
    m_live.emplace(state.get(), state);
    state->due = due;
    // A new number on each scheduling puts a repeat or resumed timer behind those already waiting
    // for the same time, and lets runDue() tell it from older ones.
    state->sequence = ++m_sequence;
    state->scheduled = true;
    m_timers.emplace(Key { due, state->sequence }, state);
}

void Scheduler::unschedule(TimerState& state)
{
    m_timers.erase(Key { state.due, state.sequence });
    state.scheduled = false;
}

double Scheduler::nextTimerDue() const
{
    return m_timers.empty() ? std::numeric_limits<double>::infinity() : m_timers.begin()->first.first;
}

// The state is taken by value because unschedule() and finish() erase the maps' pointers to it;
// this copy keeps it alive through the callback.
void Scheduler::fireTimer(std::shared_ptr<TimerState> state)
{
    unschedule(*state);
    ++state->fired;
    m_frameRequested = true;
    // Settled before the callback runs, so that the callback can cancel or pause the next firing.
    // With a count of 3, the third firing makes this false and finishes the timer.
    const bool more = state->repeating && (state->count == 0 || state->fired < state->count);
    // Counted from the due time, not from now, so lateness does not add up: a 100 ms timer due at
    // 100 but fired at 107 is next due at 200. The minimum step keeps a zero period from holding
    // advance() at one moment forever.
    if (more)
        schedule(state, state->due + std::max(state->period, 0.001));
    else
        finish(*state);

    if (state->repeating) {
        auto callback = state->repeat; // the callback may cancel the timer and drop the state
        callback(state->fired);
    } else {
        // Moved out, so that what the callback captured is released when it returns, even if the
        // state lives on.
        auto callback = std::move(state->once);
        callback();
    }
}

FrameSubscription Scheduler::onFrame(std::function<void(double)> listener)
{
    return addFrameEntry(std::move(listener), false, true);
}

FrameSubscription Scheduler::onFrameEarly(std::function<void(double)> listener)
{
    return addFrameEntry(std::move(listener), true, false);
}

FrameSubscription Scheduler::onFrameQuiet(std::function<void(double)> listener)
{
    return addFrameEntry(std::move(listener), false, false);
}

bool Scheduler::wantsFrame() const
{
    if (m_frameRequested)
        return true;
    return std::any_of(m_frameEntries.begin(), m_frameEntries.end(), [](auto& e) { return e->alive && e->wantsFrames; });
}

FrameSubscription Scheduler::addFrameEntry(std::function<void(double)> listener, bool early, bool wantsFrames)
{
    auto entry = std::make_shared<FrameEntry>();
    entry->owner = this;
    entry->early = early;
    entry->wantsFrames = wantsFrames;
    entry->listener = std::move(listener);
    if (early) {
        // Inserting before the first entry that is not early keeps early hooks in the order they
        // were made.
        auto firstLate = std::find_if(m_frameEntries.begin(), m_frameEntries.end(), [](auto& e) { return !e->early; });
        m_frameEntries.insert(firstLate, entry);
    } else {
        m_frameEntries.push_back(entry);
    }
    return FrameSubscription(entry);
}

void Scheduler::fireFrame(double frameTime)
{
    // Listeners added during the dispatch wait for the next frame; removed ones are skipped and
    // compacted afterwards, so the frame path does not allocate.
    // What the frame's callbacks change must be drawn: a listener that wants frames asks for
    // the next one as it runs, even if it stops listening meanwhile.
    m_frameRequested = false;
    // A listener may start another dispatch, for instance through advance(); only the outermost
    // one compacts the list, as erasing would shift entries under the loops still running.
    ++m_frameDispatchDepth;
    const size_t count = m_frameEntries.size();
    for (size_t i = 0; i < count && i < m_frameEntries.size(); ++i) {
        FrameEntry* entry = m_frameEntries[i].get();
        if (entry->alive) {
            m_frameRequested = m_frameRequested || entry->wantsFrames;
            entry->listener(frameTime);
        }
    }
    --m_frameDispatchDepth;
    if (m_frameDispatchDepth == 0)
        std::erase_if(m_frameEntries, [](auto& e) { return !e->alive; });
}

void Scheduler::runDue()
{
    const double t = now();
    // Only timers that were already waiting fire in this turn; one scheduled meanwhile (a
    // repeat, or a new zero-delay timer) waits for the next turn, so a turn always ends.
    const uint64_t lastSequence = m_sequence;
    while (!m_timers.empty()) {
        auto it = m_timers.begin();
        if (it->first.first > t || it->first.second > lastSequence)
            break;
        fireTimer(it->second);
    }
    if (t >= m_nextFrame) {
        // Frames missed are dropped, not made up. With the next frame at 100, a turn at 105 moves
        // it to 116.67; a turn at 200 finds 116.67 past as well and restarts the grid at 216.67.
        m_nextFrame += framePeriodMs;
        if (m_nextFrame <= t)
            m_nextFrame = t + framePeriodMs;
        // A frame nobody wants is skipped, keeping its place on the grid.
        if (wantsFrame())
            fireFrame(t);
    }
}

double Scheduler::nextWakeMs() const
{
    // Without a frame wanted only timers wake the loop; the first frame wanted after a still
    // spell comes at once if its time on the grid has passed.
    return wantsFrame() ? std::min(nextTimerDue(), m_nextFrame) : nextTimerDue();
}

void Scheduler::advance(double ms)
{
    assert(m_virtual && "advance needs the virtual clock");
    const double target = now() + ms;
    for (;;) {
        const double timerDue = nextTimerDue();
        const double next = std::min(timerDue, m_nextFrame);
        if (next > target)
            break;
        // An overdue timer or frame fires at the present time, as the clock must not step back.
        m_virtual->setNowMs(std::max(now(), next));
        // On a tie the timer goes first, so that the frame sees what it changed.
        if (timerDue <= m_nextFrame) {
            fireTimer(m_timers.begin()->second);
        } else {
            const double frameTime = m_nextFrame;
            // Moved on before the listeners run, so that an advance() inside one does not fire
            // this frame again.
            m_nextFrame += framePeriodMs;
            fireFrame(frameTime);
        }
    }
    // From 0, advance(40) with a timer at 20 fires a frame at 16.67, the timer, and a frame at
    // 33.33; this covers the rest up to 40.
    m_virtual->setNowMs(target);
}

bool Scheduler::advanceUntil(const std::function<bool()>& done, double limitMs)
{
    const double end = now() + limitMs;
    // Checked before any time passes, and once more at the limit before giving up.
    while (!done()) {
        if (now() >= end)
            return false;
        // Steps of at most 1 ms bound how far time runs on after the condition comes true.
        advance(std::min(1.0, end - now()));
    }
    return true;
}

}
