/*
 * Drives the y of one display object through three states: dragged, flinging and gliding. While
 * the finger is down, moves shift the content and the frame step measures its speed; the release
 * then picks a glide to a limit, a fling or rest. A fling advances in the frame step until it
 * slows to rest or crosses a limit, where a transition takes over. Limits are asked for anew at
 * each use, so they may change during a motion.
 */
#include "app/libs/core/widget_momentumScrolling.h"

#include <algorithm>
#include <cmath>

namespace kalvo {

using namespace engine;

MomentumScrolling::MomentumScrolling(Engine& engine, DisplayObject& content, std::function<Limits()> limits)
    : m_engine(engine)
    , m_content(content)
    , m_limits(std::move(limits))
{
}

void MomentumScrolling::begin(const TouchEvent& event, DisplayObject& focus)
{
    m_fingerDown = true;
    m_vertical = false;
    m_flinging = false;
    m_speed = 0;
    m_startX = event.x;
    m_startY = m_prevY = event.y;
    m_startTime = event.time;
    m_lastFrameTime = event.time;
    m_lastFrameY = m_content.y;
    m_glide.cancel();
    m_engine.stage().setFocus(&focus, event.id);
}

void MomentumScrolling::move(const TouchEvent& event)
{
    if (!m_fingerDown)
        return;
    if (!m_vertical) {
        const double dx = std::abs(event.x - m_startX);
        const double dy = std::abs(event.y - m_startY);
        // Until this holds the content still follows the finger, but step() measures no speed, so
        // a sideways swipe cannot fling. An undecided touch is tested again on the next move.
        if ((dx > directionThreshold || dy > directionThreshold) && dy >= dx)
            m_vertical = true;
    }
    const double step = event.y - m_prevY;
    m_prevY = event.y;
    if (step == 0)
        return;
    m_content.y += isBeyondLimit() ? step * dragFactorPastLimit : step;
    m_lastDragStep = step;
}

void MomentumScrolling::release(const TouchEvent& event)
{
    if (!m_fingerDown)
        return;
    m_fingerDown = false;
    // Only quick flicks fling; the speed points the way the content last went.
    if (event.time - m_startTime > flickWindowMs)
        m_speed = 0;
    // The size comes from the frames, the sign from the last drag step: 1.2 with a last step of -3
    // gives -1.2.
    m_speed = m_lastDragStep == 0 ? 0 : std::copysign(std::abs(m_speed), m_lastDragStep);
    m_engine.stage().setFocus(nullptr, event.id);

    const Limits limits = m_limits();
    if (m_content.y > limits.top || limits.shorter) {
        glideTo(limits.top);
        return;
    }
    if (m_content.y < limits.bottom) {
        glideTo(limits.bottom);
        return;
    }
    m_flinging = m_speed != 0;
    // Makes the first fling step cover just the time since the release.
    m_lastFrameTime = event.time;
}

void MomentumScrolling::step(double frameTime)
{
    const double dt = frameTime - m_lastFrameTime;
    if (m_fingerDown) {
        if (m_vertical && dt > 0) {
            const double measured = (m_content.y - m_lastFrameY) / dt;
            // A frame without movement keeps the earlier speed, since move events need not arrive
            // in each frame.
            if (measured != 0)
                m_speed = std::clamp(measured, -maxSpeed, maxSpeed);
        }
        m_lastFrameTime = frameTime;
        m_lastFrameY = m_content.y;
        return;
    }
    if (!m_flinging)
        return;
    m_lastFrameTime = frameTime;
    if (std::abs(m_speed) < restSpeed)
        m_speed = 0;
    // From the top speed of 2 this takes 187 frames to fall below 0.01.
    m_speed = std::clamp(m_speed * friction, -maxSpeed, maxSpeed);
    if (m_speed == 0) {
        m_flinging = false;
        return;
    }
    m_content.y += m_speed * dt;

    const Limits limits = m_limits();
    if (m_content.y > limits.top)
        glideTo(limits.top);
    else if (m_content.y < limits.bottom)
        glideTo(limits.bottom);
}

void MomentumScrolling::glideTo(double target)
{
    // Ending the fling first keeps step() from writing y while the transition does.
    m_flinging = false;
    m_speed = 0;
    m_glide = m_engine.transitions().to(m_content, Tween { .y = target, .time = snapBackMs, .easing = Easing::outQuad });
}

void MomentumScrolling::stop()
{
    m_speed = 0;
    m_flinging = false;
}

void MomentumScrolling::cancel()
{
    stop();
    // The glide runs in the engine's transitions, which stop() does not touch.
    m_glide.cancel();
}

bool MomentumScrolling::isAtLimit() const
{
    const Limits limits = m_limits();
    return m_content.y >= limits.top || m_content.y <= limits.bottom;
}

bool MomentumScrolling::isBeyondLimit() const
{
    const Limits limits = m_limits();
    return m_content.y > limits.top || m_content.y < limits.bottom;
}

}
