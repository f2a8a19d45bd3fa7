#pragma once

#include "app/libs/core/View.h"

#include <memory>
#include <string_view>

namespace kalvo {

class Director;

namespace popups {

// The first-use help over a screen: a dark layer with pictures or framed hints pointing at the
// controls beneath, chosen by `whatScreen`. It slides in from below and goes with the first
// touch anywhere.
//
// Operations: autoStart, closeScene.
std::unique_ptr<View> newInstruction(AppContext& context, const Value& params);

namespace instructionScreen {
inline constexpr const char* remote = "remote";
inline constexpr const char* epg = "epg";
inline constexpr const char* grid = "grid";
inline constexpr const char* options = "options";
}

// Opens the overlay for a screen; `closed` runs once it has gone.
void openInstruction(Director& director, std::string_view whatScreen, Callback closed = {});

}

}
