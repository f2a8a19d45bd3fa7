#include "app/config.h"

#include <algorithm>

namespace kalvo {

engine::Size contentArea(double pw, double ph)
{
    // Try ever coarser steps of whole screen pixels per unit while the surface stays at least
    // 300 × 460; a fine step (below 2) scales the screen to 320 × 480 instead.
    double step = 1;
    engine::Size area { pw, ph };
    for (double k : { 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0 }) {
        if (pw / k < 300 || ph / k < 460)
            break;
        step = k;
        area = { pw / k, ph / k };
    }
    if (step < 2) {
        const double f = std::max(320 / pw, 480 / ph);
        area = { pw * f, ph * f };
    }
    return area;
}

}
