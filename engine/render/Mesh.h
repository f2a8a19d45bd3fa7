#pragma once

#include <SDL2/SDL_render.h>

#include <span>
#include <vector>

namespace engine::render {

// Triangles for SDL_RenderGeometry, built in pixel coordinates. Buffers are kept between
// shapes, so that a steady frame does not allocate.
struct Mesh {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    void clear()
    {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return indices.empty(); }
    int add(SDL_FPoint p, SDL_Color color)
    {
        vertices.push_back({ p, color, { 0, 0 } });
        return static_cast<int>(vertices.size()) - 1;
    }
    void triangle(int a, int b, int c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    void draw(SDL_Renderer* renderer) const
    {
        if (!indices.empty())
            SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(), static_cast<int>(indices.size()));
    }
};

// Edges are smoothed by a feather: a band one pixel wide, centred on the true edge, whose
// opacity falls from full to none. The software renderer has no multisampling, so this is
// what keeps rotated and rounded shapes from looking jagged.
class Tessellator {
public:
    static constexpr float feather = 1.0f;

    // A convex polygon, its points in order around it, each with its colour.
    void convex(Mesh& mesh, std::span<const SDL_FPoint> points, std::span<const SDL_Color> colors, bool smoothEdges);
    // The band between two closed paths of the same length (an outline): `outer` and `inner`
    // correspond point by point.
    void ring(Mesh& mesh, std::span<const SDL_FPoint> outer, std::span<const SDL_Color> outerColors, std::span<const SDL_FPoint> inner,
        std::span<const SDL_Color> innerColors, bool smoothEdges);
    // A straight band from a to b, `width` pixels wide, square ends.
    void segment(Mesh& mesh, SDL_FPoint a, SDL_FPoint b, float width, SDL_Color color, bool smoothEdges);
    // A filled disc (line joins).
    void disc(Mesh& mesh, SDL_FPoint centre, float radius, SDL_Color color);

private:
    // Each point moved by `distance` pixels along its outward normal (negative: inwards).
    void offset(std::span<const SDL_FPoint> points, float distance, std::vector<SDL_FPoint>& out);

    std::vector<SDL_FPoint> m_a, m_b, m_c, m_d, m_disc;
    std::vector<SDL_Color> m_colors, m_colors2;
};

}
