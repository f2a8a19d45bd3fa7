#pragma once

// Checks motions on the virtual clock as the eye sees them: each at the frames a third and two
// thirds into it and at the last frame before its end, against the curve it must follow, and
// once it has ended. A wrong easing, a wrong duration or a wrong end value each fails.
//
//     MotionWatch watch(app.engine());
//     const double started = watch.now();
//     app.director().openPopup({ ... });
//     watch.expect({ { "popup x", property(popup, &DisplayObject::x), 320, 0, 300, curve::inSine } }, started);
//
// `started` is the time at which the motions were made (a transition's progress counts from
// then, its delay included): the test's own call, a timer's due time, or the frame in which a
// frame listener made them (`lastFrame()` after that frame). Tracks of one call may differ in
// duration and curve; every track is checked at every stop that falls inside it.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kalvo::testing {

namespace curve {
inline double linear(double t) { return t; }
inline double inSine(double t) { return 1 - std::cos(t * M_PI / 2); }
inline double inQuad(double t) { return t * t; }
inline double outQuad(double t) { return t * (2 - t); }
inline double inOutQuad(double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }
}
using Curve = double (*)(double);

// One property in motion: what it shows, where it starts and ends, how long it takes, and the
// curve it follows (none: only its timing is fixed, so it must lie strictly between its ends
// while it runs). `goneAtEnd`: the object goes when the last motion of the call ends (a
// closing popup), so it is not read after that.
struct Track {
    std::string name;
    std::function<double()> value;
    double from, to;
    double ms;
    Curve curve = nullptr;
    bool goneAtEnd = false;
};

// Reads a property of a display object while it exists; NaN, which no check passes, once it is gone.
inline std::function<double()> property(engine::DisplayObject& object, double engine::DisplayObject::*field)
{
    engine::Weak<engine::DisplayObject> weak(object);
    return [weak, field] {
        const engine::DisplayObject* o = weak.get();
        return o ? o->*field : std::nan("");
    };
}

class MotionWatch {
public:
    explicit MotionWatch(engine::Engine& engine)
        : m_scheduler(engine.scheduler())
        , m_frames(m_scheduler.onFrameQuiet([this](double time) { m_lastFrame = time; }))
    {
    }

    double now() const { return m_scheduler.now(); }
    // The time of the latest frame (-1 before the first).
    double lastFrame() const { return m_lastFrame; }
    // Moves the clock on until `done` holds; false if it did not within `limitMs`.
    bool until(const std::function<bool()>& done, double limitMs = 2000) { return m_scheduler.advanceUntil(done, limitMs); }

    void expect(const std::vector<Track>& tracks, double started)
    {
        struct Stop {
            double time;
            bool lastBeforeIt; // the last frame before `time`, not the first at or after it
        };
        std::vector<Stop> stops;
        double end = started;
        for (const Track& track : tracks) {
            stops.push_back({ started + track.ms / 3, false });
            stops.push_back({ started + 2 * track.ms / 3, false });
            stops.push_back({ started + track.ms, true });
            stops.push_back({ started + track.ms, false });
            end = std::max(end, started + track.ms);
        }
        std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.time < b.time || (a.time == b.time && a.lastBeforeIt && !b.lastBeforeIt); });
        for (const Stop& stop : stops) {
            if (stop.lastBeforeIt) {
                while (m_lastFrame + engine::Scheduler::framePeriodMs < stop.time - 1e-6)
                    m_scheduler.advance(1);
            } else {
                while (m_lastFrame < stop.time - 1e-6)
                    m_scheduler.advance(1);
            }
            check(tracks, started, end);
        }
    }

private:
    void check(const std::vector<Track>& tracks, double started, double end)
    {
        const double elapsed = m_lastFrame - started;
        for (const Track& track : tracks) {
            if (elapsed <= 0)
                continue;
            const std::string where = track.name + ", " + std::to_string(std::lround(elapsed)) + " ms into its " + std::to_string(std::lround(track.ms)) + " ms";
            const double value = track.value();
            if (elapsed >= track.ms) {
                if (!track.goneAtEnd || m_lastFrame < end) {
                    EXPECT_DOUBLE_EQ(value, track.to) << where;
                }
            } else if (track.curve) {
                const double expected = track.from + (track.to - track.from) * track.curve(elapsed / track.ms);
                EXPECT_NEAR(value, expected, 1e-6 * std::max(1.0, std::abs(track.to - track.from))) << where;
            } else {
                EXPECT_GT(value, std::min(track.from, track.to)) << where;
                EXPECT_LT(value, std::max(track.from, track.to)) << where;
            }
        }
    }

    engine::Scheduler& m_scheduler;
    engine::FrameSubscription m_frames;
    double m_lastFrame = -1;
};

}
