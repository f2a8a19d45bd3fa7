#pragma once

// The remote screen: one key pad at a time, the swipe surface over it (sideways for volume, up
// and down for channel) and the bottom bar.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"

#include <memory>
#include <string>
#include <string_view>

namespace kalvo::scenes {

// Which pad changeContent shows: the tab's name.
struct PadChoice {
    std::string scene;

    Value toValue() const { return { { "scene", scene } }; }
    static PadChoice fromValue(const Value& params) { return { member<std::string>(params, "scene").value_or("") }; }
};

namespace remoteOperation {
inline constexpr Operation<PadChoice> changeContent { "changeContent" };
}

// The pads by tab name ("tv", "multi", "rec", "abc"): the custom view "remote_content_" + tab.
inline std::string padModule(std::string_view tab)
{
    return "remote_content_" + std::string(tab);
}

// Shows the tab's pad on the current screen (the remote).
inline void changeContent(Director& director, std::string_view tab)
{
    director.fireScene(remoteOperation::changeContent, PadChoice { std::string(tab) });
}

std::unique_ptr<View> newRemote(AppContext& context, const Value& params);

}
