#pragma once

#include "engine/display/Group.h"
#include "engine/display/Shapes.h"

#include <functional>

namespace engine {
class Display;
}

namespace kalvo {

// A rectangle over the whole content area that takes every touch and tap that lands on it, so
// that nothing beneath a popup or a sheet reacts. Popups and sheets put it behind their content.
struct BackdropOptions {
    double alpha = 0;      // the dimming (0: clear, it still takes touches)
    bool visible = true;   // false: drawn not at all (the scene manager's own, behind every popup)
    bool atBack = false;   // first child of the parent instead of the last
    // A finger that came down on it was lifted (a tap on it included).
    std::function<void()> onRelease;
};

engine::Rect& newBackdrop(engine::Display& display, engine::Group& parent, BackdropOptions options = {});

// Takes every touch and tap on the object and does nothing with them (a closing popup).
void swallowTouches(engine::DisplayObject& object);

}
