#pragma once

#include "engine/anim/Easing.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Weak.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class DisplayObject;
struct TransitionState;

// What a transition animates and how. Unset properties keep their value.
struct Tween {
    std::optional<double> x, y, xScale, yScale, alpha, rotation;
    double time = 500; // ms
    double delay = 0;  // ms
    Easing easing = Easing::linear;
    std::string tag;
    std::function<void()> onComplete;
};

// A weak handle to one transition; does nothing once the transition ended or was cancelled.
class TransitionHandle {
public:
    TransitionHandle() = default;
    void cancel();
    void pause();
    void resume();
    bool isActive() const;

private:
    friend class Transitions;
    explicit TransitionHandle(std::weak_ptr<TransitionState> state) : m_state(std::move(state)) {}
    std::weak_ptr<TransitionState> m_state;
};

// Moves display properties over time, stepped by the frame events.
//  - Start values are read when the transition begins (after its delay).
//  - On the last step every property gets its exact end value, then onComplete runs.
//  - A transition whose object is destroyed simply ends, without onComplete.
class Transitions {
public:
    explicit Transitions(Scheduler& scheduler);
    ~Transitions();

    // Animates `object` from its current values to those of `tween`.
    TransitionHandle to(DisplayObject& object, Tween tween);
    // Sets `object` to the values of `tween` at once and animates back to its current values.
    TransitionHandle from(DisplayObject& object, Tween tween);

    // Cancel, pause or resume every transition with this tag; an empty tag names none (the
    // untagged transitions belong to no one in particular).
    void cancel(const std::string& tag);
    void pause(const std::string& tag);
    void resume(const std::string& tag);
    // Ends every transition of one object, without onComplete.
    void cancelAll(const DisplayObject& object);
    void cancelAll();
    size_t activeCount() const;

private:
    friend class TransitionHandle;
    void step(double now);
    void pauseState(TransitionState& state);
    void resumeState(TransitionState& state);

    Scheduler& m_scheduler;
    std::vector<std::shared_ptr<TransitionState>> m_active;
    FrameSubscription m_frames;
    int m_stepping = 0;
};

}
