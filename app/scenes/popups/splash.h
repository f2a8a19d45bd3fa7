#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::popups {

// The white screen with the operator's logo that covers the start while the options popup,
// opened over it in start-up mode, settles which box to talk to. When that popup closes, the
// splash closes, and its opener's callback carries the start on.
std::unique_ptr<View> newSplash(AppContext& context, const Value& params);

}
