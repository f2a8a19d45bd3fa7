#include "app/libs/core/backdrop.h"

#include "engine/display/Display.h"
#include "engine/input/Touch.h"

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
    rect.touchListener = [onRelease = options.onRelease](engine::TouchEvent& event) {
        if (onRelease && event.phase == engine::TouchPhase::ended)
            onRelease();
        return true;
    };
    rect.tapListener = [onRelease = std::move(options.onRelease)](engine::TapEvent&) {
        if (onRelease)
            onRelease();
        return true;
    };
    return rect;
}

void swallowTouches(engine::DisplayObject& object)
{
    object.touchListener = [](engine::TouchEvent&) { return true; };
    object.tapListener = [](engine::TapEvent&) { return true; };
}

}
