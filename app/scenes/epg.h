#pragma once

// The timeline guide screen: one row per channel, the programmes as tiles laid out along the
// day's time, a logo column that scrolls only vertically and a time bar that scrolls only
// sideways; for today a line marks the present moment.

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::scenes {

std::unique_ptr<View> newEpg(AppContext& context, const Value& params);

}
