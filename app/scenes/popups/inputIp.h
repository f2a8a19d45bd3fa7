#pragma once

#include "app/scenes/popups/input_entry.h"

#include <memory>

namespace kalvo::popups {

// Adds a box by the address the user reads off the box's own menu. The field starts with
// "192.168.0.0"; a submitted address is saved to the known boxes as typed (an empty one too)
// and answered as `ip` and `name`; a known address is refused with an alert and the popup
// stays open. Closed with its close key it answers neither.
//
// Operations: autoStart, nativeEffectFinished, closeScene (a text, or none), autoClean.
std::unique_ptr<View> newInputIp(AppContext& context, const Value& params);

// Opens it with the opening effect; `answered` gets what it closed with.
void openInputIp(Director& director, EntryCallback answered);

}
