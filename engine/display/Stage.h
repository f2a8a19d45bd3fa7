#pragma once

#include "engine/core/Weak.h"
#include "engine/display/Group.h"
#include "engine/input/Touch.h"

#include <map>
#include <vector>

namespace engine {

// The root of the display tree, in content coordinates, and the dispatcher of touches.
//
// A touch phase goes to the object that has the focus for that touch, if any; otherwise to
// the objects under the finger, topmost first (a group after its children), until a listener
// returns true. The `overlay` (the engine's native-style controls) lies above everything and
// is asked first. A touch that ends within `tapSlop` of its start also makes a tap, dispatched
// the same way to tap listeners after the ended phase. Focus ends with its touch.
class Stage : public Group {
public:
    static constexpr double tapSlop = 10;
    static constexpr double doubleTapMs = 350;

    Stage();

    Group& overlay() { return *m_overlay; }

    // Sends the rest of touch `touchId` to `object` only; null releases the focus.
    void setFocus(DisplayObject* object, int touchId);
    DisplayObject* focus(int touchId) const;

    // Feeds one phase of one finger into the tree.
    void dispatchTouch(TouchPhase phase, double x, double y, int touchId, double time);
    // Objects under a content point that can take touches, topmost first.
    std::vector<Weak<DisplayObject>> hitTest(Point p) const;
    // Whether any touch is down.
    bool isTouching() const { return !m_touches.empty(); }

private:
    struct ActiveTouch {
        double xStart = 0;
        double yStart = 0;
        double startTime = 0;
        Weak<DisplayObject> focus;
    };

    void dispatchTap(double x, double y, double time);

    std::unique_ptr<Group> m_overlay;
    std::map<int, ActiveTouch> m_touches;
    double m_lastTapTime = -1e9;
    Point m_lastTap;
    int m_tapCount = 0;
};

}
