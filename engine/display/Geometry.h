/*
 * Holds the plane geometry that the display tree is measured with. Bounds grow from an inverted,
 * infinite box as points are added, and Affine carries points and boxes from an object's
 * coordinates to those of its ancestors, or back through its inverse.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

// Axis-aligned bounds; an empty one has nothing in it and grows by the first point added.
struct Bounds {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    static Bounds of(double x0, double y0, double x1, double y1) { return { std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1) }; }
    bool isEmpty() const { return xMin > xMax || yMin > yMax; }
    double width() const { return isEmpty() ? 0 : xMax - xMin; }
    double height() const { return isEmpty() ? 0 : yMax - yMin; }
    // Edges count as inside; an empty box contains no point.
    bool contains(Point p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
    void add(Point p)
    {
        xMin = std::min(xMin, p.x);
        yMin = std::min(yMin, p.y);
        xMax = std::max(xMax, p.x);
        yMax = std::max(yMax, p.y);
    }
    void add(const Bounds& other)
    {
        // The infinite corners of an empty box would otherwise stretch this one to infinity.
        if (other.isEmpty())
            return;
        add(Point { other.xMin, other.yMin });
        add(Point { other.xMax, other.yMax });
    }
    Bounds intersected(const Bounds& other) const
    {
        // Boxes that do not meet give an empty result: 0 to 10 with 20 to 30 gives xMin 20 and
        // xMax 10.
        Bounds r { std::max(xMin, other.xMin), std::max(yMin, other.yMin), std::min(xMax, other.xMax), std::min(yMax, other.yMax) };
        return r;
    }
};

// 2D affine transform: p' = (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // Translation, then rotation (degrees, clockwise on a y-down screen), then scale.
    static Affine of(double x, double y, double rotationDegrees, double xScale, double yScale)
    {
        const double r = rotationDegrees * M_PI / 180.0;
        const double cs = std::cos(r), sn = std::sin(r);
        // A point is scaled first, then turned, then moved. At 90 degrees (1, 0) goes to (0, 1),
        // which is downwards on the screen.
        return { cs * xScale, sn * xScale, -sn * yScale, cs * yScale, x, y };
    }
    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // this ∘ other: first other, then this.
    Affine operator*(const Affine& o) const
    {
        return { a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty };
    }
    double determinant() const { return a * d - b * c; }
    Affine inverted() const
    {
        const double det = determinant();
        // A scale of 0 flattens the plane and has no inverse, so every point then maps to (0, 0)
        // instead of dividing by zero.
        if (std::abs(det) < 1e-12)
            return { 0, 0, 0, 0, 0, 0 };
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The offset is undone in inverted units: with scale 2 and tx 10, 10 maps to 30, and back
        // as 30 × 0.5 - 5 = 10.
        return { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
    }
    Bounds apply(const Bounds& bounds) const
    {
        Bounds r;
        if (bounds.isEmpty())
            return r;
        // Rotation can make any corner the outermost, so all four are needed.
        r.add(apply(Point { bounds.xMin, bounds.yMin }));
        r.add(apply(Point { bounds.xMax, bounds.yMin }));
        r.add(apply(Point { bounds.xMin, bounds.yMax }));
        r.add(apply(Point { bounds.xMax, bounds.yMax }));
        return r;
    }
};

// Colour with components 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

}
