#pragma once

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::customs {

// The loading overlay: a white bar that slides up from the bottom edge with a turning spinner
// and a one-line status text (the parameter, or "skanowanie rozpoczęte" without one). Told
// the outcome with closeScene and a final text, it stops the spinner, shows the text for two
// seconds, slides away and has the scene manager destroy it.
//
// Operations: autoStart, closeScene (the final text).
std::unique_ptr<View> newLoader(AppContext& context, const Value& params);

namespace loaderOperation {
// The outcome: the final text (none: the text stays).
inline constexpr Operation<std::optional<std::string>> closeScene { "closeScene" };
}

// Tells the overlay under `customId` the outcome.
inline void closeLoader(Director& director, std::string_view customId, const std::string& finalText)
{
    director.fireCustom(customId, loaderOperation::closeScene, finalText);
}

}
