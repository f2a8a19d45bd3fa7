/*
 * Turns filled convex polygons, closed bands, straight lines and discs into coloured triangles
 * appended to a mesh. Soft edges come from geometry: a contour is moved slightly in and out, and
 * the strip between the two copies fades from full colour to zero opacity. Lines and discs are
 * built as point lists and handed to the convex fill, while bands stitch pairs of contours
 * together themselves. The scratch vectors of the tessellator are reused from call to call, so a
 * vector passed as input must not be one that the callee refills.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// Keeps red, green and blue, so that a blend towards this vertex changes opacity only and does not
// darken the edge.
SDL_Color transparent(SDL_Color c)
{
    return { c.r, c.g, c.b, 0 };
}

// The clamp comes before the cast because a float outside 0 to 255 has no defined conversion to
// Uint8. Fractions are cut off: 255 at factor 0.5 gives 127.
SDL_Color scaledAlpha(SDL_Color c, float factor)
{
    return { c.r, c.g, c.b, static_cast<Uint8>(std::clamp(c.a * factor, 0.0f, 255.0f)) };
}

// Shoelace sum over the closed contour; its sign tells the winding. The corners (0,0), (10,0),
// (10,10), (0,10) give +100, and the reverse order gives -100.
float signedArea(std::span<const SDL_FPoint> points)
{
    double area = 0;
    for (size_t i = 0, n = points.size(); i < n; ++i) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % n];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return static_cast<float>(area / 2);
}

float distance(SDL_FPoint a, SDL_FPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}

// Writes one point per input point, in the same order, so callers can pair the result with colours
// or another contour by index. Positive `by` moves outward for either winding. `out` is cleared
// first, so it must not back `points`.
void Tessellator::offset(std::span<const SDL_FPoint> points, float by, std::vector<SDL_FPoint>& out)
{
    out.clear();
    const size_t n = points.size();
    if (n < 3) {
        out.assign(points.begin(), points.end());
        return;
    }
    // With y pointing down, a positive area means the points run clockwise on screen, and the
    // outward normal of an edge (dx, dy) is (dy, -dx).
    const float sign = signedArea(points) >= 0 ? 1.0f : -1.0f;
    constexpr float eps = 1e-4f;
    for (size_t i = 0; i < n; ++i) {
        const SDL_FPoint p = points[i];
        // Neighbours that are not the same point (rounded corners of radius 0 repeat points).
        size_t prev = (i + n - 1) % n, next = (i + 1) % n;
        // Counting to n ends the search even when all points coincide; the edges are then zero and
        // the point stays where it is.
        for (size_t k = 0; k < n && distance(points[prev], p) < eps; ++k)
            prev = (prev + n - 1) % n;
        for (size_t k = 0; k < n && distance(points[next], p) < eps; ++k)
            next = (next + 1) % n;
        const SDL_FPoint e1 { p.x - points[prev].x, p.y - points[prev].y };
        const SDL_FPoint e2 { points[next].x - p.x, points[next].y - p.y };
        const float l1 = std::max(eps, std::hypot(e1.x, e1.y));
        const float l2 = std::max(eps, std::hypot(e2.x, e2.y));
        const SDL_FPoint n1 { sign * e1.y / l1, -sign * e1.x / l1 };
        const SDL_FPoint n2 { sign * e2.y / l2, -sign * e2.x / l2 };
        SDL_FPoint m { n1.x + n2.x, n1.y + n2.y };
        const float ml = std::hypot(m.x, m.y);
        // The two edges double back on each other, so their normals cancel and give no direction
        // to normalise; the first normal is used alone.
        if (ml < eps) {
            out.push_back({ p.x + n1.x * by, p.y + n1.y * by });
            continue;
        }
        // Dividing by the cosine of the half angle keeps both edges at distance `by`: with 1, the
        // corner (10,0) of a 10 by 10 square goes to (11,-1). The floor of 0.5 caps the shift at
        // twice `by`.
        m = { m.x / ml, m.y / ml };
        // Miter length, limited so that sharp corners do not spike.
        const float cosHalf = std::max(0.5f, m.x * n1.x + m.y * n1.y);
        out.push_back({ p.x + m.x * by / cosHalf, p.y + m.y * by / cosHalf });
    }
}

// `colors` needs an entry for each point. The fill is a fan from the first point, which covers the
// shape properly only if it is convex.
void Tessellator::convex(Mesh& mesh, std::span<const SDL_FPoint> points, std::span<const SDL_Color> colors, bool smoothEdges)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    if (!smoothEdges) {
        const int base = static_cast<int>(mesh.vertices.size());
        for (size_t i = 0; i < n; ++i)
            mesh.add(points[i], colors[i]);
        for (size_t i = 1; i + 1 < n; ++i)
            mesh.triangle(base, base + static_cast<int>(i), base + static_cast<int>(i) + 1);
        return;
    }
    // Half the feather goes to each side, so the fade is centred on the true edge and the shape
    // keeps its apparent size.
    offset(points, -feather / 2, m_a);
    offset(points, feather / 2, m_b);
    const int inner = static_cast<int>(mesh.vertices.size());
    for (size_t i = 0; i < n; ++i)
        mesh.add(m_a[i], colors[i]);
    const int outer = static_cast<int>(mesh.vertices.size());
    for (size_t i = 0; i < n; ++i)
        mesh.add(m_b[i], transparent(colors[i]));
    for (size_t i = 1; i + 1 < n; ++i)
        mesh.triangle(inner, inner + static_cast<int>(i), inner + static_cast<int>(i) + 1);
    // The skirt: each edge gets two triangles between the solid and the transparent contour, and
    // the modulo closes the loop.
    for (size_t i = 0; i < n; ++i) {
        const int j = static_cast<int>((i + 1) % n);
        const int ii = static_cast<int>(i);
        mesh.triangle(inner + ii, outer + ii, outer + j);
        mesh.triangle(inner + ii, outer + j, inner + j);
    }
}

// Point i of `outer` is joined to point i of `inner`, so both contours must start at matching
// places and run the same way. Contours of different lengths draw nothing.
void Tessellator::ring(Mesh& mesh, std::span<const SDL_FPoint> outer, std::span<const SDL_Color> outerColors, std::span<const SDL_FPoint> inner,
    std::span<const SDL_Color> innerColors, bool smoothEdges)
{
    const size_t n = outer.size();
    if (n < 3 || inner.size() != n)
        return;
    auto band = [&](std::span<const SDL_FPoint> a, std::span<const SDL_Color> ca, std::span<const SDL_FPoint> b, std::span<const SDL_Color> cb) {
        const int ia = static_cast<int>(mesh.vertices.size());
        for (size_t i = 0; i < n; ++i)
            mesh.add(a[i], ca[i]);
        const int ib = static_cast<int>(mesh.vertices.size());
        for (size_t i = 0; i < n; ++i)
            mesh.add(b[i], cb[i]);
        for (size_t i = 0; i < n; ++i) {
            const int j = static_cast<int>((i + 1) % n);
            const int ii = static_cast<int>(i);
            mesh.triangle(ia + ii, ib + ii, ib + j);
            mesh.triangle(ia + ii, ib + j, ia + j);
        }
    };
    // Thickness of the band at its thinnest, measured along the first point's normal.
    float thickness = 1e9f;
    // Compares points of equal index, stepping by n / 8: 48 points give 8 samples, fewer than 16
    // points are all measured.
    for (size_t i = 0; i < n; i += std::max<size_t>(1, n / 8))
        thickness = std::min(thickness, distance(outer[i], inner[i]));
    if (!smoothEdges) {
        band(outer, outerColors, inner, innerColors);
        return;
    }
    // From two feathers up, the inset of half a feather on each side still leaves a core at least
    // one feather thick.
    if (thickness < 2 * feather) {
        // A hairline: no solid core, the band carries its coverage as opacity.
        m_colors.clear();
        const float coverage = std::clamp(thickness / feather, 0.25f, 1.0f);
        for (auto c : outerColors)
            m_colors.push_back(scaledAlpha(c, coverage));
        m_colors2.clear();
        for (auto c : innerColors)
            m_colors2.push_back(scaledAlpha(c, coverage));
        // Moving each contour a quarter feather apart widens the drawn band by half a feather in
        // total.
        offset(outer, feather / 4, m_a);
        offset(inner, -feather / 4, m_b);
        band(m_a, m_colors, m_b, m_colors2);
        return;
    }
    // Four contours from outside to inside: a to b fades in, b to c is the solid core, c to d
    // fades out into the hole.
    offset(outer, feather / 2, m_a);
    offset(outer, -feather / 2, m_b);
    offset(inner, feather / 2, m_c);
    offset(inner, -feather / 2, m_d);
    m_colors.clear();
    for (auto c : outerColors)
        m_colors.push_back(transparent(c));
    band(m_a, m_colors, m_b, outerColors);
    band(m_b, outerColors, m_c, innerColors);
    m_colors.clear();
    for (auto c : innerColors)
        m_colors.push_back(transparent(c));
    band(m_c, innerColors, m_d, m_colors);
}

void Tessellator::segment(Mesh& mesh, SDL_FPoint a, SDL_FPoint b, float width, SDL_Color color, bool smoothEdges)
{
    const float length = distance(a, b);
    if (length < 1e-4f)
        return;
    const float ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    // Hairlines keep a visible pixel and carry their thinness as opacity.
    float drawn = width;
    if (width < 1) {
        // The floor keeps very thin lines faintly visible: width 0.5 draws at half opacity, width
        // 0 at a fifth.
        color = scaledAlpha(color, std::max(width, 0.2f));
        drawn = 1;
    }
    const float h = drawn / 2;
    // The unit direction turned by a quarter and scaled to half the width, so the quad extends
    // equally to both sides of the line.
    const float nx = -uy * h, ny = ux * h;
    const SDL_FPoint quad[4] {
        { a.x + nx, a.y + ny },
        { b.x + nx, b.y + ny },
        { b.x - nx, b.y - ny },
        { a.x - nx, a.y - ny },
    };
    const SDL_Color colors[4] { color, color, color, color };
    // An axis-aligned line on whole pixels is sharper without a feather.
    const bool aligned = std::abs(ux) < 1e-3f || std::abs(uy) < 1e-3f;
    convex(mesh, quad, colors, smoothEdges && !aligned);
}

void Tessellator::disc(Mesh& mesh, SDL_FPoint centre, float radius, SDL_Color color)
{
    // Bigger circles get more corners: radius 10 gives 20, radius 3 is raised to 8, and from
    // radius 24 on it stays at 48.
    const int steps = std::clamp(static_cast<int>(radius * 2), 8, 48);
    m_disc.clear();
    m_colors2.clear();
    for (int i = 0; i < steps; ++i) {
        const double t = 2 * M_PI * i / steps;
        m_disc.push_back({ centre.x + radius * static_cast<float>(std::cos(t)), centre.y + radius * static_cast<float>(std::sin(t)) });
        m_colors2.push_back(color);
    }
    // The convex fill writes to m_a and m_b only, so m_disc and m_colors2 stay intact while it
    // reads them.
    convex(mesh, m_disc, m_colors2, radius > 1.5f);
}

}
