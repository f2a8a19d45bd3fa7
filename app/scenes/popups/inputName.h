#pragma once

#include "app/scenes/popups/input_entry.h"

#include <memory>

namespace kalvo::popups {

// Gives a known box a name of the user's choice. Parameters `ip` and `name` (either missing:
// both start empty); the field starts with the name. A submitted name is saved as typed and
// answered with the box's `ip`; a box no longer in the list is refused with an alert. Closed
// with its close key it answers the `ip` alone.
//
// Operations: autoStart, nativeEffectFinished, closeScene (a text, or none), autoClean.
std::unique_ptr<View> newInputName(AppContext& context, const Value& params);

struct InputNameParams {
    std::string ip;
    std::string name;
};
// Opens it with the opening effect; `answered` gets what it closed with.
void openInputName(Director& director, const InputNameParams& box, EntryCallback answered);

}
