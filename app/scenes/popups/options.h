#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::popups {

// The boxes and the app's sounds: the known boxes, which of them answer and which one is
// active, the search, adding a box by its address, renaming and deleting a box, and the sound
// switch. It chooses the active box by itself whenever the shown boxes have answered.
//
// Parameters: `init` true at start-up, which starts a search at once. Closing answers true
// when the user picked a box by tapping its row, and nothing otherwise.
//
// Operations: autoStart, nativeEffectFinished, closeScene, manualResume.
std::unique_ptr<View> newOptions(AppContext& context, const Value& params);

}
