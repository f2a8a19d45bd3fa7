#pragma once

// The keyboard popup: the phone's own keyboard types into the box. Every change of its text
// field goes to the box at once as one key; a d-pad, "back" and "delete" stay at hand.

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::popups {

std::unique_ptr<View> newKeyboard(AppContext& context, const Value& params);

}
