/*
 * Moves numeric fields of display objects towards target values as frames pass. Starting a
 * transition adds a shared state to one list, and the early frame callback steps through that list
 * and writes the fields. Handles hold the state weakly, so they go quiet once it is gone.
 * Cancelling only marks a state dead; the sweep at the end of a step removes it, which lets
 * callbacks cancel while the list is being walked.
 */
#include "engine/anim/Transitions.h"

#include "engine/display/DisplayObject.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

// The order must match the initialiser in targets(), since both index the same arrays.
enum Property { X, Y, XScale, YScale, Alpha, Rotation, PropertyCount };

double& field(DisplayObject& o, int p)
{
    switch (p) {
    case X: return o.x;
    case Y: return o.y;
    case XScale: return o.xScale;
    case YScale: return o.yScale;
    case Alpha: return o.alpha;
    default: return o.rotation;
    }
}

std::array<std::optional<double>, PropertyCount> targets(const Tween& t)
{
    return { t.x, t.y, t.xScale, t.yScale, t.alpha, t.rotation };
}

}

struct TransitionState {
    Transitions* owner = nullptr;
    Weak<DisplayObject> target;
    Tween tween;
    std::array<std::optional<double>, PropertyCount> end;
    std::array<double, PropertyCount> start {};
    double createdAt = 0;
    double beganAt = -1; // -1: still in its delay
    // -1: not paused.
    double pausedAt = -1;
    bool alive = true;
};

// The object stays at the values it has reached, and onComplete does not run.
void TransitionHandle::cancel()
{
    if (auto s = m_state.lock())
        s->alive = false;
}

void TransitionHandle::pause()
{
    if (auto s = m_state.lock(); s && s->owner)
        s->owner->pauseState(*s);
}

void TransitionHandle::resume()
{
    if (auto s = m_state.lock(); s && s->owner)
        s->owner->resumeState(*s);
}

// Still true while the transition is paused or waiting out its delay.
bool TransitionHandle::isActive() const
{
    auto s = m_state.lock();
    return s && s->alive && s->target;
}

Transitions::Transitions(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
    m_frames = m_scheduler.onFrameEarly([this](double now) { step(now); });
}

Transitions::~Transitions()
{
    // A state can outlive the list, for instance in step()'s local copy; without an owner, its
    // handle's pause and resume do nothing.
    for (auto& s : m_active)
        s->owner = nullptr;
}

TransitionHandle Transitions::to(DisplayObject& object, Tween tween)
{
    auto state = std::make_shared<TransitionState>();
    state->owner = this;
    state->target = Weak<DisplayObject>(object);
    state->end = targets(tween);
    state->tween = std::move(tween);
    state->createdAt = m_scheduler.now();
    m_active.push_back(state);
    m_scheduler.requestFrame();
    return TransitionHandle(state);
}

// Puts the given values on the object at once, even when there is a delay, and animates back to
// what it had. With alpha at 1, a tween to alpha 0 shows 0 now and ends at 1.
TransitionHandle Transitions::from(DisplayObject& object, Tween tween)
{
    Tween back = tween;
    auto values = targets(tween);
    std::array<std::optional<double>, PropertyCount> current;
    for (int p = 0; p < PropertyCount; ++p) {
        if (values[p]) {
            current[p] = field(object, p);
            field(object, p) = *values[p];
        }
    }
    back.x = current[X];
    back.y = current[Y];
    back.xScale = current[XScale];
    back.yScale = current[YScale];
    back.alpha = current[Alpha];
    back.rotation = current[Rotation];
    return to(object, std::move(back));
}

void Transitions::cancel(const std::string& tag)
{
    for (auto& s : m_active) {
        // An empty tag matches nothing, so untagged transitions are not caught by accident.
        if (!tag.empty() && s->tween.tag == tag)
            s->alive = false;
    }
}

void Transitions::pause(const std::string& tag)
{
    for (auto& s : m_active) {
        if (!tag.empty() && s->tween.tag == tag)
            pauseState(*s);
    }
}

void Transitions::resume(const std::string& tag)
{
    for (auto& s : m_active) {
        if (!tag.empty() && s->tween.tag == tag)
            resumeState(*s);
    }
}

void Transitions::pauseState(TransitionState& state)
{
    if (state.alive && state.pausedAt < 0)
        state.pausedAt = m_scheduler.now();
}

void Transitions::resumeState(TransitionState& state)
{
    if (!state.alive || state.pausedAt < 0)
        return;
    // The transition picks up where it stood: its clock skips the paused span.
    const double pausedFor = m_scheduler.now() - state.pausedAt;
    // Created at 0 with a delay of 100, paused at 40 and resumed at 240, it now counts from 200
    // and begins at 300: the 60 left of the delay are kept.
    state.createdAt += pausedFor;
    if (state.beganAt >= 0)
        state.beganAt += pausedFor;
    state.pausedAt = -1;
}

void Transitions::cancelAll(const DisplayObject& object)
{
    for (auto& s : m_active) {
        if (s->target.get() == &object)
            s->alive = false;
    }
}

void Transitions::cancelAll()
{
    for (auto& s : m_active)
        s->alive = false;
}

size_t Transitions::activeCount() const
{
    return static_cast<size_t>(std::count_if(m_active.begin(), m_active.end(), [](auto& s) { return s->alive && s->target; }));
}

void Transitions::step(double now)
{
    ++m_stepping;
    // Transitions added by an onComplete wait for the next step. Indices are used because such an
    // addition may reallocate the vector.
    const size_t count = m_active.size();
    for (size_t i = 0; i < count; ++i) {
        auto state = m_active[i]; // keeps the state alive through its onComplete
        if (!state->alive)
            continue;
        DisplayObject* object = state->target.get();
        if (!object) {
            state->alive = false;
            continue;
        }
        if (state->pausedAt >= 0)
            continue;
        if (state->beganAt < 0) {
            if (now - state->createdAt < state->tween.delay)
                continue;
            // Counted from the due time, not from this frame, so a late frame does not stretch the
            // whole: due at 100 and first seen at 110, it is already 10 in.
            state->beganAt = state->createdAt + state->tween.delay;
            // Read only after the delay, so changes made to the object meanwhile become the
            // starting point.
            for (int p = 0; p < PropertyCount; ++p)
                state->start[p] = field(*object, p);
        }
        const double duration = state->tween.time;
        const double t = duration <= 0 ? 1.0 : std::min(1.0, (now - state->beganAt) / duration);
        const double k = ease(state->tween.easing, t);
        for (int p = 0; p < PropertyCount; ++p) {
            if (state->end[p])
                field(*object, p) = t >= 1 ? *state->end[p] : state->start[p] + (*state->end[p] - state->start[p]) * k;
        }
        if (t >= 1) {
            // Marked dead before the callback, which therefore finds its own handle inactive and
            // can start a new transition on the same object.
            state->alive = false;
            if (state->tween.onComplete) {
                auto done = std::move(state->tween.onComplete);
                done();
            }
        }
    }
    --m_stepping;
    // Only the outermost step erases, or a step run from within a callback would shift the indices
    // of the one around it.
    if (m_stepping == 0)
        std::erase_if(m_active, [](auto& s) { return !s->alive; });
    // Frames come while anything is still moving (or waits to start, or is paused).
    if (!m_active.empty())
        m_scheduler.requestFrame();
}

}
