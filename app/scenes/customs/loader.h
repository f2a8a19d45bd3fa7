#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::customs {

// The loading overlay: a white bar that slides up from the bottom edge with a turning spinner
// and a one-line status text (the parameter, or "skanowanie rozpoczęte" without one). Told
// the outcome with closeScene and a final text, it stops the spinner, shows the text for two
// seconds, slides away and has the scene manager destroy it.
//
// Operations: autoStart, closeScene (the final text), autoClean.
std::unique_ptr<View> newLoader(AppContext& context, const Value& params);

}
