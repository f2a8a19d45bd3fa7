#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::popups {

// The option sheet as a popup of its own: one row per option name of the parameter list
// (default "cancel", "edit", "delete"; the first at the bottom), each with its icon, the
// picture stb_ + name in art/options, and the catalogue's text under "options_" + name
// ("..." when the catalogue lacks it). On iOS (any profile word but "android") the rows slide up from the
// bottom edge; on Android they pop up 80 below the middle. The screen is darkened behind.
//
// A touch that ends on a row closes the popup with that option's name as its result; one
// that ends on the darkened area closes it without a result. From the first close on, the
// sheet takes no touches.
//
// Operations: autoStart, closeScene (a record with `itemName`, or none), autoClean.
std::unique_ptr<View> newNativeOptions(AppContext& context, const Value& params);

}
