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

bool isAxisAligned(const Affine& m)
{
    return std::abs(m.b) < epsilon && std::abs(m.c) < epsilon && m.a > 0 && m.d > 0;
}

// Length in pixels of one local unit (the geometric mean of the two axes' scales).
double unitScale(const Affine& m)
{
    return std::sqrt(std::abs(m.determinant()));
}

// White at an opacity: a texture drawn as it is.
Color opacity(double alpha)
{
    return { 1, 1, 1, static_cast<float>(alpha) };
}

Bounds grown(const Bounds& b, double by)
{
    return { b.xMin - by, b.yMin - by, b.xMax + by, b.yMax + by };
}

// Fills a pixel box. An opaque colour is written without blending, which gives the same
// pixels and is many times faster in the software renderer (a full-screen background: about
// 3 ms blended, a fraction of that written).
void fillPixels(SDL_Renderer* renderer, const SDL_FRect& rect, SDL_Color color)
{
    SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    if (color.a < 255) {
        SDL_RenderFillRectF(renderer, &rect);
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRectF(renderer, &rect);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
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
    // A skipped frame leaves the cache alone: what a still screen shows has not gone out of
    // use, and the next change should find its textures ready.
    if (m_valid && now == m_lastSignature)
        return false;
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
    // own transform. Fields placed in it go over it.
    m_fields.clear();
    auto& overlay = const_cast<Stage&>(stage).overlay();
    if (overlay.isVisible)
        drawChildren(overlay, root);
    setClip(root.clip);
    if (native) {
        for (auto& field : m_fields)
            drawField(field, *native, timeMs);
    }
    if (statusBar.visible)
        drawStatusBar();
    SDL_RenderSetClipRect(m_renderer, nullptr);
    m_textures.endFrame();
    m_stats.cachedTexts = m_textures.textCount();
    m_stats.texturesMade = m_textures.madeCount();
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
        fillPixels(m_renderer, rect, fill);
        return;
    }
    drawShape({ box, 0, color }, c);
}

void Renderer::drawRect(const Rect& rect, const Context& c)
{
    const Bounds box = rect.localBounds();
    // Axis-aligned, square and plain: filled boxes, crisp on whole pixels, the fastest path.
    if (isAxisAligned(c.toPixels) && !rect.strokeGradient) {
        fillBox(box, c, rect.fill);
        if (rect.strokeWidth <= 0)
            return;
        const double sw = rect.strokeWidth;
        const Bounds outer = grown(box, sw / 2);
        fillBox({ outer.xMin, outer.yMin, outer.xMax, outer.yMin + sw }, c, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMax - sw, outer.xMax, outer.yMax }, c, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMin + sw, outer.xMin + sw, outer.yMax - sw }, c, rect.strokeColor);
        fillBox({ outer.xMax - sw, outer.yMin + sw, outer.xMax, outer.yMax - sw }, c, rect.strokeColor);
        return;
    }
    drawShape(lookOf(rect, 0), c);
}

void Renderer::drawRoundedRect(const RoundedRect& rect, const Context& c)
{
    drawShape(lookOf(rect, rect.cornerRadius), c);
}

Renderer::ShapeLook Renderer::lookOf(const Rect& rect, double radius)
{
    ShapeLook look { rect.localBounds(), radius, rect.fill };
    if (rect.strokeWidth > 0) {
        look.strokeWidth = rect.strokeWidth;
        look.strokeTop = rect.strokeGradient ? rect.strokeGradient->top : rect.strokeColor;
        look.strokeBottom = rect.strokeGradient ? rect.strokeGradient->bottom : rect.strokeColor;
    }
    return look;
}

void Renderer::drawShape(const ShapeLook& look, const Context& c)
{
    // Drawn as a texture of the shape at its pixel size, smoothed analytically: far fewer
    // pixels touched than triangles of its outline, and smooth edges at any angle.
    const Bounds& box = look.box;
    const double radius = look.radius;
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx;
    const double unit = std::sqrt(sx * std::abs(sy));
    ShapeKey key;
    key.width = static_cast<int>(std::lround(box.width() * sx));
    key.height = static_cast<int>(std::lround(box.height() * std::abs(sy)));
    key.radiusQuarters = static_cast<int>(std::lround(std::max(0.0, radius) * unit * 4));
    key.fill = packColor(look.fill);
    if ((key.fill & 255) == 0)
        key.fill = 0;
    if (look.strokeWidth > 0) {
        key.strokeQuarters = std::max(1, static_cast<int>(std::lround(look.strokeWidth * unit * 4)));
        key.strokeTop = packColor(look.strokeTop);
        key.strokeBottom = packColor(look.strokeBottom);
        if ((key.strokeTop & 255) == 0 && (key.strokeBottom & 255) == 0)
            key.strokeQuarters = key.strokeTop = key.strokeBottom = 0;
    }
    if (key.fill == 0 && key.strokeQuarters == 0)
        return;
    // Mirrored upside down, a box differs from itself only by its gradient's direction.
    if (sy < 0)
        std::swap(key.strokeTop, key.strokeBottom);
    double degrees = std::fmod(std::atan2(m.b, m.a) * 180.0 / M_PI + 360.0, 360.0);
    key.angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    const CachedTexture* texture = m_textures.shape(key);
    if (!texture)
        return;
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    blit(*texture, nullptr, centre, texture->width, texture->height, 0, false, opacity(c.alpha));
}

void Renderer::drawLine(const Line& line, const Context& c)
{
    if (line.points.size() < 2)
        return;
    const double width = line.strokeWidth * unitScale(c.toPixels);
    for (size_t i = 0; i + 1 < line.points.size(); ++i)
        drawSegment(c.toPixels.apply(line.points[i]), c.toPixels.apply(line.points[i + 1]), width, line.fill, c.alpha);
    // Round joins keep thick polylines closed at their bends.
    if (width > 2.5) {
        for (size_t i = 1; i + 1 < line.points.size(); ++i) {
            ShapeKey disc;
            disc.width = disc.height = static_cast<int>(std::lround(width));
            disc.radiusQuarters = disc.width * 2;
            disc.fill = packColor(line.fill);
            if (const CachedTexture* texture = m_textures.shape(disc))
                blit(*texture, nullptr, c.toPixels.apply(line.points[i]), texture->width, texture->height, 0, false, opacity(c.alpha));
        }
    }
}

void Renderer::drawSegment(Point a, Point b, double width, Color color, double alpha)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 0.01 || width <= 0)
        return;
    // A hairline keeps one visible pixel and carries its thinness as opacity.
    if (width < 1) {
        alpha *= std::max(width, 0.2);
        width = 1;
    }
    if (std::abs(a.x - b.x) < 0.01 || std::abs(a.y - b.y) < 0.01) {
        const SDL_Color c = toSdl(color, alpha);
        const double h = width / 2;
        const SDL_FRect rect = std::abs(a.x - b.x) < 0.01 ? SDL_FRect { static_cast<float>(a.x - h), static_cast<float>(std::min(a.y, b.y)), static_cast<float>(width), static_cast<float>(length) }
                                                           : SDL_FRect { static_cast<float>(std::min(a.x, b.x)), static_cast<float>(a.y - h), static_cast<float>(length), static_cast<float>(width) };
        fillPixels(m_renderer, rect, c);
        return;
    }
    // A slanted segment is a turned box, drawn like the other shapes.
    ShapeKey key;
    key.width = static_cast<int>(std::lround(length));
    key.height = static_cast<int>(std::lround(width));
    key.fill = packColor(color);
    const double degrees = std::fmod(std::atan2(b.y - a.y, b.x - a.x) * 180.0 / M_PI + 360.0, 360.0);
    key.angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    if (const CachedTexture* texture = m_textures.shape(key))
        blit(*texture, nullptr, { (a.x + b.x) / 2, (a.y + b.y) / 2 }, texture->width, texture->height, 0, false, opacity(alpha));
}

void Renderer::blit(const CachedTexture& texture, const SDL_Rect* source, Point centre, double width, double height, double angle, bool mirrored, Color tint)
{
    const SDL_Color color = toSdl(tint, 1);
    if (color.a == 0 || width <= 0 || height <= 0)
        return;
    const int fullWidth = texture.width + 2 * texture.pad, fullHeight = texture.height + 2 * texture.pad;
    SDL_Rect src = source ? *source : SDL_Rect { 0, 0, fullWidth, fullHeight };
    SDL_FRect dst { static_cast<float>(centre.x - width / 2), static_cast<float>(centre.y - height / 2), static_cast<float>(width), static_cast<float>(height) };
    SDL_SetTextureColorMod(texture.texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture.texture, color.a);
    const bool turned = std::abs(angle) >= 0.01 || mirrored;
    if (turned) {
        SDL_RenderCopyExF(m_renderer, texture.texture, &src, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    // Pixel for pixel: on whole pixels, so that the copy is exact and takes the fast path.
    if (std::abs(dst.w - src.w) < 0.5f && std::abs(dst.h - src.h) < 0.5f) {
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
        dst.w = static_cast<float>(src.w);
        dst.h = static_cast<float>(src.h);
    }
    SDL_RenderCopyF(m_renderer, texture.texture, &src, &dst);
}

void Renderer::drawTexture(const CachedTexture& texture, const SDL_Rect* source, const Bounds& box, const Context& c, Color tint)
{
    if (box.isEmpty())
        return;
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx; // negative: mirrored
    double w = box.width() * sx, h = box.height() * std::abs(sy);
    if (!source && texture.pad > 0) {
        // The whole picture with its transparent border, which the box then covers too.
        w *= static_cast<double>(texture.width + 2 * texture.pad) / std::max(1, texture.width);
        h *= static_cast<double>(texture.height + 2 * texture.pad) / std::max(1, texture.height);
    }
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    blit(texture, source, centre, w, h, std::atan2(m.b, m.a) * 180.0 / M_PI, sy < 0, { tint.r, tint.g, tint.b, static_cast<float>(tint.a * c.alpha) });
}

void Renderer::drawImage(const Image& image, const Context& c)
{
    const Bounds box = image.localBounds();
    const Picture& picture = image.picture();
    const CachedTexture* texture = m_textures.picture(picture);
    if (!texture) {
        drawMissingPicture(box, c);
        return;
    }
    drawPicture(picture, *texture, { 0, 0, picture.pixelWidth(), picture.pixelHeight() }, box, c, image.fill);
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
    const SDL_Rect frame { sheet.frameX(sprite.frame()), sheet.frameY(sprite.frame()), sheet.frameWidth, sheet.frameHeight };
    const SDL_Rect inPicture = SDL_Rect { std::max(0, frame.x), std::max(0, frame.y), std::min(frame.w, sheet.picture->pixelWidth() - std::max(0, frame.x)),
        std::min(frame.h, sheet.picture->pixelHeight() - std::max(0, frame.y)) };
    if (inPicture.w <= 0 || inPicture.h <= 0) {
        drawMissingPicture(box, c);
        return;
    }
    drawPicture(*sheet.picture, *texture, inPicture, box, c, sprite.fill);
}

void Renderer::drawPicture(const Picture& picture, const CachedTexture& texture, const SDL_Rect& region, const Bounds& box, const Context& c, Color tint)
{
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx;
    const double degrees = std::fmod(std::atan2(m.b, m.a) * 180.0 / M_PI + 360.0, 360.0);
    const int angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    const double w = box.width() * sx, h = box.height() * std::abs(sy);
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    const Color color { tint.r, tint.g, tint.b, static_cast<float>(tint.a * c.alpha) };
    const bool whole = region.x == 0 && region.y == 0 && region.w == picture.pixelWidth() && region.h == picture.pixelHeight();
    // Drawn at its own size and upright: the picture itself, copied pixel for pixel.
    if (angleTenths == 0 && sy > 0 && std::abs(w - region.w) < 0.5 && std::abs(h - region.h) < 0.5) {
        const SDL_Rect source { region.x + texture.pad, region.y + texture.pad, region.w, region.h };
        blit(texture, whole ? nullptr : &source, centre, whole ? region.w + 2.0 * texture.pad : region.w, whole ? region.h + 2.0 * texture.pad : region.h, 0, false, color);
        return;
    }
    // Scaled or turned: a smooth copy made once at that size and angle.
    if (const CachedTexture* variant = m_textures.pictureAt(picture, region, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)), angleTenths, sy < 0)) {
        blit(*variant, nullptr, centre, variant->width, variant->height, 0, false, color);
        return;
    }
    // Changing every frame: scaled and turned by the renderer.
    const SDL_Rect source { region.x + texture.pad, region.y + texture.pad, region.w, region.h };
    drawTexture(texture, whole ? nullptr : &source, box, c, tint);
}

void Renderer::drawText(const Text& text, const Context& c)
{
    if (text.text().empty())
        return;
    // Rasterised at the size it is shown: the viewport's scale times the object's own,
    // in quarter steps so that a text that pulses does not make a texture per frame.
    const double shown = unitScale(c.toPixels) / m_fonts.pixelsPerUnit();
    const double scale = std::abs(shown - 1) < 0.02 ? 1.0 : std::max(0.25, std::round(shown * 4) / 4);
    const CachedTexture* texture = m_textures.text(&text, 0, text.layout(), scale, text.fill);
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
    drawTexture(*texture, &source, drawn, c, { 1, 1, 1, 1 });
}

}
