/*
 * Maps a time fraction to eased progress, clamping first so that each curve starts at exactly 0
 * and ends at exactly 1.
 */
#include "engine/anim/Easing.h"

#include <cmath>

namespace engine {

double ease(Easing easing, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    switch (easing) {
    case Easing::linear:
        return t;
    case Easing::inSine:
        return 1 - std::cos(t * M_PI / 2);
    case Easing::outSine:
        return std::sin(t * M_PI / 2);
    case Easing::inOutSine:
        return -(std::cos(M_PI * t) - 1) / 2;
    case Easing::inQuad:
        return t * t;
    case Easing::outQuad:
        return t * (2 - t);
    case Easing::inOutQuad:
        return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Easing::outElastic: {
        // Amplitude 1, period 0.3 of the duration: the classic elastic settle.
        const double period = 0.3;
        const double shift = period / 4;
        // At t = 0.15 this gives about 1.35, past the end; at t = 1 it would give about 1.0005,
        // which the clamp above replaces with 1.
        return std::pow(2, -10 * t) * std::sin((t - shift) * (2 * M_PI) / period) + 1;
    }
    }
    return t;
}

}
