#pragma once

#include "engine/Engine.h"
#include "engine/core/Lifetime.h"

#include <functional>

namespace kalvo {

// The vertical motion of a table view's content: dragging with the finger, flinging after a
// quick flick, and gliding back to a limit. It moves `content` only along y; the owner feeds
// it the touch phases and calls step() once per frame.
class MomentumScrolling {
public:
    static constexpr double friction = 0.972;         // fling speed factor per frame
    static constexpr double maxSpeed = 2;             // units per ms
    static constexpr double restSpeed = 0.01;         // units per ms
    static constexpr double flickWindowMs = 250;
    static constexpr double snapBackMs = 500;
    static constexpr double directionThreshold = 12;
    static constexpr double dragFactorPastLimit = 0.5;

    // The content's scroll positions: `top` is the highest, `bottom` the lowest; `shorter` says
    // the content does not fill the view (it then always glides back to the top).
    struct Limits {
        double top = 0;
        double bottom = 0;
        bool shorter = false;
    };

    MomentumScrolling(engine::Engine& engine, engine::DisplayObject& content, std::function<Limits()> limits);

    // A touch begins, or a move in the touch's initial phase counts as a new beginning: the
    // motion starts over from this point, stops any glide, and `focus` takes the rest of the touch.
    void begin(const engine::TouchEvent& event, engine::DisplayObject& focus);
    // The content follows the vertical part of the finger's motion (half of it past a limit).
    void move(const engine::TouchEvent& event);
    // The finger lifts: a quick flick flings; content past a limit glides back to it.
    void release(const engine::TouchEvent& event);
    // Once per frame: tracks the speed while a vertical drag runs, advances a fling.
    void step(double frameTime);

    // Stops the content where it is: speed 0, no fling.
    void stop();
    // Ends the fling and the glide; nothing the motion started still runs afterwards.
    void cancel();

    double speed() const { return m_speed; }
    void holdSpeedAtZero() { m_speed = 0; }
    bool isFingerDown() const { return m_fingerDown; }
    bool isFlinging() const { return m_flinging; }
    bool isGliding() const { return m_glide.isActive(); }
    // Whether the content lies at or beyond one of its limits.
    bool isAtLimit() const;
    bool isBeyondLimit() const;

private:
    void glideTo(double target);

    engine::Engine& m_engine;
    engine::DisplayObject& m_content;
    std::function<Limits()> m_limits;

    double m_speed = 0;
    bool m_fingerDown = false;
    bool m_vertical = false; // the direction is fixed as vertical
    bool m_flinging = false;
    double m_startX = 0, m_startY = 0, m_prevY = 0;
    double m_startTime = 0;
    double m_lastDragStep = 0; // last non-zero vertical step of the content
    double m_lastFrameTime = 0;
    double m_lastFrameY = 0;
    engine::Restartable<engine::TransitionHandle> m_glide;
};

}
