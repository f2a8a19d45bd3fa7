/*
 * Turns finger phases into calls on the listeners of the display tree. dispatchTouch keeps an
 * entry per touch id, from its began phase to its ended or cancelled one, and sends each phase to
 * the focused object or else down the list that hitTest builds. collectHits makes that list by
 * walking the tree front to back, carrying transform, visibility and alpha down. An ended touch
 * may go on to dispatchTap, which counts repeated taps.
 */
#include "engine/display/Stage.h"

#include <cmath>

namespace engine {

namespace {

// Collects hit objects under `p` (content coordinates), topmost first. Returns whether anything
// in this subtree was hit, so that groups join the list after their hit children.
bool collectHits(const DisplayObject& object, const Affine& parentToContent, Point p, double parentAlpha, bool parentShown, std::vector<Weak<DisplayObject>>& out)
{
    const Affine toContent = parentToContent * object.transform();
    const bool shown = parentShown && object.isVisible;
    const double alpha = parentAlpha * object.alpha;

    if (object.kind() == ObjectKind::Group || object.kind() == ObjectKind::Container) {
        // A hidden group prunes its whole subtree, unless it is hit-testable: then it is still
        // walked, with `shown` false, so only leaves that are hit-testable themselves can answer.
        if (!object.isVisible && !object.isHitTestable)
            return false;
        const Point local = toContent.inverted().apply(p);
        if (object.kind() == ObjectKind::Container && !static_cast<const Container&>(object).clipBox().contains(local))
            return false;
        if (object.hitShape && !object.hitShape(local))
            return false;
        const auto& group = static_cast<const Group&>(object);
        bool hit = false;
        for (auto it = group.children().rbegin(); it != group.children().rend(); ++it)
            hit |= collectHits(**it, toContent, p, alpha, shown, out);
        // A group has no area of its own here: a point between its children does not hit it.
        if (hit)
            out.emplace_back(const_cast<DisplayObject*>(&object));
        return hit;
    }

    // A leaf that is hidden or fully transparent, by itself or through a parent, takes touches
    // only when marked hit-testable.
    if (!(object.isHitTestable || (shown && alpha > 0)))
        return false;
    const Point local = toContent.inverted().apply(p);
    if (!object.localBounds().contains(local) || (object.hitShape && !object.hitShape(local)))
        return false;
    out.emplace_back(const_cast<DisplayObject*>(&object));
    return true;
}

}

Stage::Stage()
    : m_overlay(std::make_unique<Group>())
{
    anchorX = anchorY = 0;
}

void Stage::setFocus(DisplayObject* object, int touchId)
{
    auto it = m_touches.find(touchId);
    if (it != m_touches.end())
        it->second.focus = Weak<DisplayObject>(object);
}

DisplayObject* Stage::focus(int touchId) const
{
    auto it = m_touches.find(touchId);
    return it == m_touches.end() ? nullptr : it->second.focus.get();
}

std::vector<Weak<DisplayObject>> Stage::hitTest(Point p) const
{
    std::vector<Weak<DisplayObject>> hits;
    // The overlay is drawn over the tree, so it is asked first.
    for (auto it = m_overlay->children().rbegin(); it != m_overlay->children().rend(); ++it)
        collectHits(**it, Affine {}, p, 1.0, true, hits);
    // Stage position, visibility and alpha apply to the tree only; the overlay above was walked
    // with an identity transform and full alpha.
    for (auto it = children().rbegin(); it != children().rend(); ++it)
        collectHits(**it, transform(), p, alpha, isVisible, hits);
    return hits;
}

void Stage::dispatchTouch(TouchPhase phase, double x, double y, int touchId, double time)
{
    // A new began under a known id replaces the entry, so an old focus cannot leak into it.
    if (phase == TouchPhase::began)
        m_touches[touchId] = ActiveTouch { x, y, time, {} };
    auto touchIt = m_touches.find(touchId);
    if (touchIt == m_touches.end())
        return; // moves of a touch that began before we listened
    // A copy, because listeners may change the map. A focus set during this phase therefore counts
    // from the next one.
    const ActiveTouch touch = touchIt->second;

    TouchEvent event;
    event.phase = phase;
    event.x = x;
    event.y = y;
    event.xStart = touch.xStart;
    event.yStart = touch.yStart;
    event.time = time;
    event.id = touchId;

    // A focused object without a listener still swallows the phase. If the object is gone, the
    // phase goes by position again.
    if (DisplayObject* focused = touch.focus.get()) {
        event.target = focused;
        if (focused->touchListener) {
            auto listener = focused->touchListener; // the listener may replace itself
            listener(event);
        }
    } else {
        for (auto& weak : hitTest({ x, y })) {
            DisplayObject* object = weak.get();
            if (!object || !object->touchListener)
                continue;
            event.target = object;
            auto listener = object->touchListener;
            if (listener(event))
                break;
        }
    }

    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        // The entry goes before the tap is sent, so tap listeners no longer see this touch as
        // down. Only start and end are compared: a finger that wandered off and came back still
        // taps.
        m_touches.erase(touchId);
        if (phase == TouchPhase::ended && std::hypot(x - touch.xStart, y - touch.yStart) <= tapSlop)
            dispatchTap(x, y, time);
    }
}

void Stage::dispatchTap(double x, double y, double time)
{
    // Each tap is compared with the one before it, not with the first: taps at 0, 300 and 600 ms
    // in one place count 1, 2, 3.
    const bool repeated = time - m_lastTapTime <= doubleTapMs && std::hypot(x - m_lastTap.x, y - m_lastTap.y) <= 2 * tapSlop;
    m_tapCount = repeated ? m_tapCount + 1 : 1;
    m_lastTapTime = time;
    m_lastTap = { x, y };

    TapEvent event { x, y, m_tapCount, time, nullptr };
    for (auto& weak : hitTest({ x, y })) {
        DisplayObject* object = weak.get();
        if (!object || !object->tapListener)
            continue;
        event.target = object;
        auto listener = object->tapListener;
        if (listener(event))
            break;
    }
}

}
