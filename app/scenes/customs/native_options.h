#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::customs {

// The option sheet as a custom view, built by the scene manager under the custom id
// "native_options" inside the caller's own popup. Parameters: `data`, the items in order
// (the first drawn at the bottom), each with `visibleName` or `name` (the text is then the
// catalogue's "options_" + name), `style` (a row style of the settings module
// native_options) and any `data`; `xPos` and `yPos`, where the sheet goes on Android.
//
// On iOS it slides up from the bottom edge over a darkened screen; elsewhere it pops up as a
// small menu near (xPos, yPos), scrolling in a scroll container when taller than half the
// screen. Once closed, the builder's callback gets a record with the chosen item's `name` as
// `itemName` and its `data` as `data`; a dismissal gives a record with neither.
//
// Operations: autoStart, closeScene (the result record, or none), autoClean.
std::unique_ptr<View> newNativeOptions(AppContext& context, const Value& params);

}
