#pragma once

#include "engine/core/Weak.h"
#include "engine/display/Geometry.h"

#include <functional>
#include <string>

namespace engine {

class Group;
struct TouchEvent;
struct TapEvent;

enum class ObjectKind {
    Group,
    Container,
    Rect,
    RoundedRect,
    Line,
    Image,
    Sprite,
    Text,
    Native, // engine-drawn native-style controls (text field, scroll container ...)
};

// A node of the display tree. Positions are content units in the parent's coordinates; the
// anchor says which point of the object's own box stands at (x, y): 0 left/top, 0.5 centre, 1
// right/bottom (groups ignore it: their origin is their own (0, 0)).
//
// Touches: an object is hit when the point lies in its box and it is shown (isVisible, and
// opacity above 0 along its parent chain), or when isHitTestable is set, which makes an
// object drawn invisibly still take touches. A group hidden with isVisible false hides its
// whole subtree from touches unless the group itself is hit-testable. A hit shape narrows the
// part of the box that takes touches.
class DisplayObject : public Trackable {
public:
    explicit DisplayObject(ObjectKind kind) : m_kind(kind) {}
    ~DisplayObject() override;

    double x = 0;
    double y = 0;
    double anchorX = 0.5;
    double anchorY = 0.5;
    double xScale = 1;
    double yScale = 1;
    double rotation = 0; // degrees, clockwise
    double alpha = 1;
    bool isVisible = true;
    bool isHitTestable = false;
    std::string name;

    // Where in its box the object takes touches, in its own coordinates; unset: all of it.
    std::function<bool(Point local)> hitShape;

    // Single listeners; each returns true when it handled the event, which stops propagation.
    std::function<bool(TouchEvent&)> touchListener;
    std::function<bool(TapEvent&)> tapListener;

    ObjectKind kind() const { return m_kind; }
    Group* parent() const { return m_parent; }

    // Destroys this object and its subtree (its transitions end with it). Not for the stage.
    void removeSelf();
    // Moves this object to the top (front) or bottom (back) of its parent's children.
    void toFront();
    void toBack();

    // The object's own box in its own coordinates, before its transform.
    virtual Bounds localBounds() const = 0;
    // Local → parent coordinates.
    Affine transform() const { return Affine::of(x, y, rotation, xScale, yScale); }
    // Local → content (stage) coordinates, through every ancestor.
    Affine contentTransform() const;
    // Axis-aligned box in content coordinates.
    Bounds contentBounds() const;
    Point localToContent(Point p) const { return contentTransform().apply(p); }
    Point contentToLocal(Point p) const { return contentTransform().inverted().apply(p); }
    // Product of the opacities of this object and its ancestors.
    double effectiveAlpha() const;
    // Whether this object and every ancestor is visible.
    bool isShownInTree() const;

    void setFillColor(double r, double g, double b, double a = 1) { fill = Color { float(r), float(g), float(b), float(a) }; }
    // Fill colour (tint for pictures and texts).
    Color fill;

private:
    friend class Group;
    ObjectKind m_kind;
    Group* m_parent = nullptr;
};

// Box of size w × h placed by an anchor.
inline Bounds anchoredBox(double width, double height, double anchorX, double anchorY)
{
    return Bounds::of(-anchorX * width, -anchorY * height, (1 - anchorX) * width, (1 - anchorY) * height);
}

}
