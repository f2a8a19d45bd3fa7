#pragma once

// The channel grid screen: the channels' logos two to a row; a tap switches the box to the
// channel, a half-second press opens the choice of switching or the channel's programmes.

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::scenes {

std::unique_ptr<View> newGrid(AppContext& context, const Value& params);

}
