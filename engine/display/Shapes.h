#pragma once

#include "engine/display/DisplayObject.h"

#include <optional>
#include <vector>

namespace engine {

// Outline colour that runs from `top` at the shape's top edge to `bottom` at its bottom edge.
struct VerticalGradient {
    Color top;
    Color bottom;
};

// Filled rectangle of width × height, with an optional outline drawn centred on its edge.
class Rect : public DisplayObject {
public:
    Rect(double width, double height) : DisplayObject(ObjectKind::Rect), width(width), height(height) {}
    double width;
    double height;
    double strokeWidth = 0;
    Color strokeColor { 1, 1, 1, 1 };
    std::optional<VerticalGradient> strokeGradient;

    void setStrokeColor(double r, double g, double b, double a = 1) { strokeColor = Color { float(r), float(g), float(b), float(a) }; }
    Bounds localBounds() const override { return anchoredBox(width, height, anchorX, anchorY); }

protected:
    Rect(ObjectKind kind, double width, double height) : DisplayObject(kind), width(width), height(height) {}
};

class RoundedRect : public Rect {
public:
    RoundedRect(double width, double height, double cornerRadius)
        : Rect(ObjectKind::RoundedRect, width, height)
        , cornerRadius(cornerRadius)
    {
    }
    double cornerRadius;
};

// A polyline. Its origin (x, y) is its first point; points are kept relative to it. Anchors do
// not apply.
class Line : public DisplayObject {
public:
    Line(Point from, Point to) : DisplayObject(ObjectKind::Line)
    {
        x = from.x;
        y = from.y;
        points = { { 0, 0 }, { to.x - from.x, to.y - from.y } };
        fill = Color { 1, 1, 1, 1 };
    }
    // Adds a point given in the parent's coordinates.
    void append(Point p) { points.push_back({ p.x - x, p.y - y }); }

    std::vector<Point> points;
    double strokeWidth = 1;
    void setStrokeColor(double r, double g, double b, double a = 1) { setFillColor(r, g, b, a); }
    Color strokeColor() const { return fill; }

    Bounds localBounds() const override
    {
        Bounds b;
        for (auto& p : points)
            b.add(p);
        return b;
    }
};

}
