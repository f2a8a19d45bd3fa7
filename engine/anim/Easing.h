#pragma once

namespace engine {

enum class Easing {
    linear,
    inSine,
    outSine,
    inOutSine,
    inQuad,
    outQuad,
    inOutQuad,
    outElastic,
};

// Progress (0 at the start, 1 at the end; outElastic overshoots) at time fraction t in [0, 1].
double ease(Easing easing, double t);

}
