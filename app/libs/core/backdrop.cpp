#include "app/libs/core/backdrop.h"

#include "engine/display/Display.h"
#include "engine/input/Touch.h"

#include <memory>
#include <set>

namespace kalvo {

engine::Rect& newBackdrop(engine::Display& display, engine::Group& parent, BackdropOptions options)
{
    auto& rect = display.newRect(parent, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
    rect.setFillColor(0, 0, 0);
    rect.alpha = options.alpha;
    rect.isVisible = options.visible;
    rect.isHitTestable = true;
    if (options.atBack)
        rect.toBack();
    // Only a finger that came down on the backdrop lets go of it: the finger whose release
    // opened the popup ends (and taps) on the new backdrop too, and must not close it at once.
    auto fingersDown = std::make_shared<std::set<int>>();
    rect.touchListener = [fingersDown, onRelease = std::move(options.onRelease)](engine::TouchEvent& event) {
        if (event.phase == engine::TouchPhase::began)
            fingersDown->insert(event.id);
        else if (event.phase == engine::TouchPhase::ended || event.phase == engine::TouchPhase::cancelled) {
            const bool cameDownHere = fingersDown->erase(event.id) > 0;
            if (onRelease && cameDownHere && event.phase == engine::TouchPhase::ended)
                onRelease();
        }
        return true;
    };
    rect.tapListener = [](engine::TapEvent&) { return true; };
    return rect;
}

void swallowTouches(engine::DisplayObject& object)
{
    object.touchListener = [](engine::TouchEvent&) { return true; };
    object.tapListener = [](engine::TapEvent&) { return true; };
}

}
