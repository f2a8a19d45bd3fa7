#include "engine/render/Renderer.h"

#include "engine/display/Display.h"
#include "engine/native/Native.h"
#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double epsilon = 1e-9;

SDL_Color toSdl(Color c, double alpha)
{
    auto byte = [](double v) { return static_cast<Uint8>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return { byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha) };
}

Color mix(Color a, Color b, double t)
{
    const auto f = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return { a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f };
}

bool isAxisAligned(const Affine& m)
{
    return std::abs(m.b) < epsilon && std::abs(m.c) < epsilon && m.a > 0 && m.d > 0;
}

// Length in pixels of one local unit (the geometric mean of the two axes' scales).
double unitScale(const Affine& m)
{
    return std::sqrt(std::abs(m.determinant()));
}

SDL_FPoint toPoint(Point p)
{
    return { static_cast<float>(p.x), static_cast<float>(p.y) };
}

Bounds grown(const Bounds& b, double by)
{
    return { b.xMin - by, b.yMin - by, b.xMax + by, b.yMax + by };
}

// A rounded box's outline, clockwise from the top-left corner's upper end, `segments` steps
// per corner (the same count for any radius, so that two such paths pair point by point).
void roundedPath(const Bounds& box, double radius, int segments, const Affine& m, std::vector<SDL_FPoint>& out, std::vector<double>* localY)
{
    out.clear();
    if (localY)
        localY->clear();
    radius = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    const Point centres[4] { { box.xMax - radius, box.yMin + radius }, { box.xMax - radius, box.yMax - radius }, { box.xMin + radius, box.yMax - radius }, { box.xMin + radius, box.yMin + radius } };
    for (int corner = 0; corner < 4; ++corner) {
        // Corners in order: top-right (from -90°), bottom-right, bottom-left, top-left.
        const double start = -M_PI / 2 + corner * M_PI / 2;
        for (int i = 0; i <= segments; ++i) {
            const double t = start + (M_PI / 2) * i / segments;
            const Point p { centres[corner].x + radius * std::cos(t), centres[corner].y + radius * std::sin(t) };
            out.push_back(toPoint(m.apply(p)));
            if (localY)
                localY->push_back(p.y);
        }
    }
}

int cornerSegments(double radiusPixels)
{
    return std::clamp(static_cast<int>(std::ceil(radiusPixels / 2)), 1, 16);
}

}

double Viewport::scale() const
{
    if (contentWidth <= 0 || contentHeight <= 0)
        return 1;
    return std::min(pixelWidth / contentWidth, pixelHeight / contentHeight);
}

Renderer::Renderer(SDL_Renderer* renderer, const FontLibrary& fonts)
    : m_renderer(renderer)
    , m_fonts(fonts)
    , m_textures(renderer, fonts)
{
}

Renderer::~Renderer() = default;

bool Renderer::drawIfChanged(const Stage& stage, const Native* native, double timeMs)
{
    const uint64_t now = signature(stage, native, timeMs);
    if (m_valid && now == m_lastSignature) {
        m_textures.endFrame();
        return false;
    }
    draw(stage, native, timeMs);
    m_lastSignature = now;
    return true;
}

void Renderer::draw(const Stage& stage, const Native* native, double timeMs)
{
    m_valid = true;
    m_stats.objectsDrawn = 0;
    ++m_stats.frames;
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    const SDL_Color bg = toSdl(background, 1);
    SDL_SetRenderDrawColor(m_renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_RenderClear(m_renderer);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);

    Context root;
    root.toPixels = viewport.contentToPixels();
    root.clip = Bounds::of(0, 0, viewport.pixelWidth, viewport.pixelHeight);
    m_fields.clear();
    if (stage.isVisible) {
        Context c = root;
        c.toPixels = root.toPixels * stage.transform();
        c.alpha = stage.alpha;
        drawChildren(stage, c);
    }
    setClip(root.clip);
    if (native) {
        for (auto& field : m_fields)
            drawField(field, *native, timeMs);
    }
    // The overlay is the engine's own: it stands in content coordinates, whatever the stage's
    // own transform.
    auto& overlay = const_cast<Stage&>(stage).overlay();
    if (overlay.isVisible)
        drawChildren(overlay, root);
    setClip(root.clip);
    if (statusBar.visible)
        drawStatusBar();
    SDL_RenderSetClipRect(m_renderer, nullptr);
    m_textures.endFrame();
    m_stats.cachedTexts = m_textures.textCount();
}

void Renderer::setClip(const Bounds& clip)
{
    const int x0 = static_cast<int>(std::floor(clip.xMin)), y0 = static_cast<int>(std::floor(clip.yMin));
    const int x1 = static_cast<int>(std::ceil(clip.xMax)), y1 = static_cast<int>(std::ceil(clip.yMax));
    const SDL_Rect rect { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
    SDL_RenderSetClipRect(m_renderer, &rect);
}

void Renderer::drawChildren(const Group& group, const Context& context)
{
    for (auto& child : group.children())
        drawObject(*child, context);
}

void Renderer::drawObject(const DisplayObject& object, const Context& parent)
{
    if (!object.isVisible || object.alpha <= 0)
        return;
    Context c;
    c.toPixels = parent.toPixels * object.transform();
    c.alpha = parent.alpha * std::min(1.0, object.alpha);
    c.clip = parent.clip;

    switch (object.kind()) {
    case ObjectKind::Group:
        drawChildren(static_cast<const Group&>(object), c);
        return;
    case ObjectKind::Container: {
        const auto& container = static_cast<const Container&>(object);
        c.clip = parent.clip.intersected(c.toPixels.apply(container.clipBox()));
        if (c.clip.isEmpty() || c.clip.width() < 0.5 || c.clip.height() < 0.5)
            return;
        setClip(c.clip);
        drawChildren(container, c);
        setClip(parent.clip);
        return;
    }
    case ObjectKind::Native:
        if (auto* field = dynamic_cast<const TextField*>(&object))
            m_fields.push_back({ field, c.toPixels, c.alpha });
        else if (auto* group = dynamic_cast<const Group*>(&object))
            drawChildren(*group, c);
        return;
    default:
        break;
    }

    // Leaves entirely outside the clip cost nothing more.
    const Bounds pixels = c.toPixels.apply(grown(object.localBounds(), object.kind() == ObjectKind::Line ? static_cast<const Line&>(object).strokeWidth : 0));
    if (pixels.isEmpty() || pixels.intersected(c.clip).isEmpty())
        return;
    ++m_stats.objectsDrawn;
    switch (object.kind()) {
    case ObjectKind::Rect: drawRect(static_cast<const Rect&>(object), c); break;
    case ObjectKind::RoundedRect: drawRoundedRect(static_cast<const RoundedRect&>(object), c); break;
    case ObjectKind::Line: drawLine(static_cast<const Line&>(object), c); break;
    case ObjectKind::Image: drawImage(static_cast<const Image&>(object), c); break;
    case ObjectKind::Sprite: drawSprite(static_cast<const Sprite&>(object), c); break;
    case ObjectKind::Text: drawText(static_cast<const Text&>(object), c); break;
    default: break;
    }
}

void Renderer::fillBox(const Bounds& box, const Context& c, Color color)
{
    const SDL_Color fill = toSdl(color, c.alpha);
    if (fill.a == 0 || box.isEmpty())
        return;
    if (isAxisAligned(c.toPixels)) {
        const Point p0 = c.toPixels.apply(Point { box.xMin, box.yMin });
        const Point p1 = c.toPixels.apply(Point { box.xMax, box.yMax });
        const SDL_FRect rect { static_cast<float>(p0.x), static_cast<float>(p0.y), static_cast<float>(p1.x - p0.x), static_cast<float>(p1.y - p0.y) };
        SDL_SetRenderDrawColor(m_renderer, fill.r, fill.g, fill.b, fill.a);
        SDL_RenderFillRectF(m_renderer, &rect);
        return;
    }
    const SDL_FPoint quad[4] {
        toPoint(c.toPixels.apply(Point { box.xMin, box.yMin })),
        toPoint(c.toPixels.apply(Point { box.xMax, box.yMin })),
        toPoint(c.toPixels.apply(Point { box.xMax, box.yMax })),
        toPoint(c.toPixels.apply(Point { box.xMin, box.yMax })),
    };
    const SDL_Color colors[4] { fill, fill, fill, fill };
    m_mesh.clear();
    m_tessellator.convex(m_mesh, quad, colors, true);
    m_mesh.draw(m_renderer);
}

void Renderer::drawRect(const Rect& rect, const Context& c)
{
    const Bounds box = rect.localBounds();
    fillBox(box, c, rect.fill);
    if (rect.strokeWidth <= 0)
        return;
    const double half = rect.strokeWidth / 2;
    const Bounds outer = grown(box, half);
    const bool plain = !rect.strokeGradient && isAxisAligned(c.toPixels);
    if (plain) {
        // Four bars, crisp on whole pixels.
        Context bars = c;
        fillBox({ outer.xMin, outer.yMin, outer.xMax, outer.yMin + rect.strokeWidth }, bars, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMax - rect.strokeWidth, outer.xMax, outer.yMax }, bars, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMin + rect.strokeWidth, outer.xMin + rect.strokeWidth, outer.yMax - rect.strokeWidth }, bars, rect.strokeColor);
        fillBox({ outer.xMax - rect.strokeWidth, outer.yMin + rect.strokeWidth, outer.xMax, outer.yMax - rect.strokeWidth }, bars, rect.strokeColor);
        return;
    }
    // A square-cornered outline is a rounded one of radius 0; the gradient needs the mesh.
    strokeOutline(rect, box, 0, 1, c, !isAxisAligned(c.toPixels));
}

void Renderer::strokeOutline(const Rect& rect, const Bounds& box, double radius, int segments, const Context& c, bool smoothEdges)
{
    // The outline straddles the edge: half outside, half inside (never past the centre).
    const double half = rect.strokeWidth / 2;
    const Bounds outer = grown(box, half);
    const double cx = (box.xMin + box.xMax) / 2, cy = (box.yMin + box.yMax) / 2;
    const Bounds inner { std::min(box.xMin + half, cx), std::min(box.yMin + half, cy), std::max(box.xMax - half, cx), std::max(box.yMax - half, cy) };
    roundedPath(outer, radius + half, segments, c.toPixels, m_outer, &m_outerY);
    roundedPath(inner, std::max(0.0, radius - half), segments, c.toPixels, m_inner, &m_innerY);
    auto colorAt = [&](double y) {
        if (!rect.strokeGradient)
            return toSdl(rect.strokeColor, c.alpha);
        return toSdl(mix(rect.strokeGradient->top, rect.strokeGradient->bottom, (y - outer.yMin) / outer.height()), c.alpha);
    };
    m_outerColors.clear();
    m_innerColors.clear();
    for (double y : m_outerY)
        m_outerColors.push_back(colorAt(y));
    for (double y : m_innerY)
        m_innerColors.push_back(colorAt(y));
    m_mesh.clear();
    m_tessellator.ring(m_mesh, m_outer, m_outerColors, m_inner, m_innerColors, smoothEdges);
    m_mesh.draw(m_renderer);
}

void Renderer::drawRoundedRect(const RoundedRect& rect, const Context& c)
{
    const Bounds box = rect.localBounds();
    const double scale = unitScale(c.toPixels);
    const double radius = std::clamp(rect.cornerRadius, 0.0, std::min(box.width(), box.height()) / 2);
    const int segments = cornerSegments((radius + rect.strokeWidth / 2) * scale);

    const SDL_Color fill = toSdl(rect.fill, c.alpha);
    if (fill.a > 0) {
        roundedPath(box, radius, segments, c.toPixels, m_outer, nullptr);
        m_outerColors.assign(m_outer.size(), fill);
        m_mesh.clear();
        m_tessellator.convex(m_mesh, m_outer, m_outerColors, true);
        m_mesh.draw(m_renderer);
    }
    if (rect.strokeWidth <= 0)
        return;
    strokeOutline(rect, box, radius, segments, c, true);
}

void Renderer::drawLine(const Line& line, const Context& c)
{
    const SDL_Color color = toSdl(line.fill, c.alpha);
    if (color.a == 0 || line.points.size() < 2)
        return;
    const auto width = static_cast<float>(line.strokeWidth * unitScale(c.toPixels));
    m_mesh.clear();
    for (size_t i = 0; i + 1 < line.points.size(); ++i)
        m_tessellator.segment(m_mesh, toPoint(c.toPixels.apply(line.points[i])), toPoint(c.toPixels.apply(line.points[i + 1])), width, color, true);
    // Round joins keep thick polylines closed at their bends.
    if (width > 3) {
        for (size_t i = 1; i + 1 < line.points.size(); ++i)
            m_tessellator.disc(m_mesh, toPoint(c.toPixels.apply(line.points[i])), width / 2, color);
    }
    m_mesh.draw(m_renderer);
}

void Renderer::drawTexture(const CachedTexture& texture, const SDL_Rect* source, const Bounds& box, const Context& c, Color tint)
{
    const SDL_Color color = toSdl(tint, c.alpha);
    if (color.a == 0 || box.isEmpty())
        return;
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx; // negative: mirrored
    const double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;

    SDL_Rect src;
    if (source) {
        src = *source;
    } else {
        // The whole picture with its transparent border, which the box then covers too.
        src = { 0, 0, texture.width + 2 * texture.pad, texture.height + 2 * texture.pad };
    }
    double w = box.width() * sx, h = box.height() * std::abs(sy);
    if (!source && texture.pad > 0) {
        w *= static_cast<double>(texture.width + 2 * texture.pad) / std::max(1, texture.width);
        h *= static_cast<double>(texture.height + 2 * texture.pad) / std::max(1, texture.height);
    }
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    const SDL_FRect dst { static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2), static_cast<float>(w), static_cast<float>(h) };
    SDL_SetTextureColorMod(texture.texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture.texture, color.a);
    if (std::abs(angle) < 0.01 && sy > 0)
        SDL_RenderCopyF(m_renderer, texture.texture, &src, &dst);
    else
        SDL_RenderCopyExF(m_renderer, texture.texture, &src, &dst, angle, nullptr, sy < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

void Renderer::drawImage(const Image& image, const Context& c)
{
    const Bounds box = image.localBounds();
    const CachedTexture* texture = m_textures.picture(image.picture());
    if (!texture) {
        drawMissingPicture(box, c);
        return;
    }
    drawTexture(*texture, nullptr, box, c, image.fill);
}

void Renderer::drawSprite(const Sprite& sprite, const Context& c)
{
    const Bounds box = sprite.localBounds();
    const auto& sheet = sprite.sheet();
    const CachedTexture* texture = sheet.picture ? m_textures.picture(*sheet.picture) : nullptr;
    if (!texture) {
        drawMissingPicture(box, c);
        return;
    }
    const SDL_Rect frame { sheet.frameX(sprite.frame()) + texture->pad, sheet.frameY(sprite.frame()) + texture->pad, sheet.frameWidth, sheet.frameHeight };
    drawTexture(*texture, &frame, box, c, sprite.fill);
}

void Renderer::drawText(const Text& text, const Context& c)
{
    if (text.text().empty())
        return;
    // Rasterised at the size it is shown: the viewport's scale times the object's own,
    // in quarter steps so that a text that pulses does not make a texture per frame.
    const double shown = unitScale(c.toPixels) / m_fonts.pixelsPerUnit();
    const double scale = std::abs(shown - 1) < 0.02 ? 1.0 : std::max(0.25, std::round(shown * 4) / 4);
    const CachedTexture* texture = m_textures.text(&text, 0, text.layout(), scale);
    if (!texture)
        return;
    const Bounds box = text.localBounds();
    const double unitsPerPixel = 1 / (m_fonts.pixelsPerUnit() * scale);
    const double drawnWidth = texture->width * unitsPerPixel;
    const double fullHeight = texture->height * unitsPerPixel;
    // A wrapped text with a box of its own shows only the lines that fit in it.
    const double drawnHeight = text.isMultiline() && text.boxHeight() > 0 ? std::min(fullHeight, text.boxHeight()) : fullHeight;
    SDL_Rect source { 0, 0, texture->width, static_cast<int>(std::lround(texture->height * drawnHeight / std::max(fullHeight, epsilon))) };
    if (source.h <= 0)
        return;
    const Bounds drawn { box.xMin, box.yMin, box.xMin + drawnWidth, box.yMin + drawnHeight };
    drawTexture(*texture, &source, drawn, c, text.fill);
}

}
