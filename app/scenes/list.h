#pragma once

// The channel list screen: one row per channel with its logo and one programme of the day.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"

#include <memory>
#include <string_view>

namespace kalvo::scenes {

namespace listOperation {
inline constexpr const char* updateAuditionsInformation = "updateAuditionsInformation";
}

// Which way the rows step.
namespace listDirection {
inline constexpr const char* next = "right";
inline constexpr const char* previous = "left";
}

// Steps every programme row of the current screen to the next ("right") or previous ("left")
// programme of `whatDay`.
inline void updateAuditionsInformation(Director& director, int whatDay, std::string_view whatDirection)
{
    director.fireScene(listOperation::updateAuditionsInformation, Value { { "whatDay", whatDay }, { "whatDirection", whatDirection } });
}

std::unique_ptr<View> newList(AppContext& context, const Value& params);

}
