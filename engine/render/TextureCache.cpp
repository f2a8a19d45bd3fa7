/*
 * Turns pictures, texts and shapes into textures, or into bare pixel surfaces, and hands out
 * pointers to the cached results. Lookups stamp texts, shapes and resampled looks with m_frame;
 * endFrame() advances that counter and uses the stamps to decide what to free. Texts and shapes
 * live in the cache's own maps, but a picture's textures hang on the picture, and the cache holds
 * only weak references to them. New surfaces pass through made(), which takes them over and gives
 * the result its id. Returned pointers point into cache entries, so they should not be kept past
 * endFrame().
 */
#include "engine/render/TextureCache.h"

#include "engine/display/Picture.h"
#include "engine/render/Fonts.h"
#include "engine/render/Resample.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Counted in drawn frames, not in time, so nothing ages while nothing is drawn. It also decides
// when a picture's look counts as idle.
constexpr uint64_t textLifetimeFrames = 180;
// Pixels of resampled pictures kept out of sight (see endFrame).
constexpr size_t keptVariantBytes = 16u << 20;

bool sameLayout(const TextLayout& a, const TextLayout& b)
{
    return a.fontSize == b.fontSize && a.wrapWidth == b.wrapWidth && a.boxHeight == b.boxHeight && a.align == b.align && a.text == b.text && a.fontName == b.fontName;
}

// A copy of `source` as ARGB8888 (the target's format, what textures are kept in) with a
// border of `pad` pixels that repeats the edge colours at no opacity: smooth scaling then fades
// the edge out instead of blending it with black.
SDL_Surface* padded(SDL_Surface* source, int pad)
{
    SDL_Surface* argb = source->format->format == SDL_PIXELFORMAT_ARGB8888 ? source : SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb)
        return nullptr;
    const int w = argb->w, h = argb->h;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w + 2 * pad, h + 2 * pad, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out) {
        for (int y = 0; y < out->h; ++y) {
            const int sy = std::clamp(y - pad, 0, h - 1);
            const auto* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + sy * argb->pitch);
            auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < out->w; ++x) {
                // With pad 1 and a source 10 wide, x runs from 0 to 11: x = 0 repeats column 0 and
                // x = 11 repeats column 9, both with alpha cleared, while x = 1 to 10 copy columns
                // 0 to 9.
                const int sx = std::clamp(x - pad, 0, w - 1);
                const bool border = sx != x - pad || sy != y - pad;
                to[x] = border ? from[sx] & 0x00ffffffu : from[sx];
            }
        }
    }
    if (argb != source)
        SDL_FreeSurface(argb);
    return out;
}

// Whether every pixel is fully opaque (a surface without alpha is).
bool isOpaque(SDL_Surface* source)
{
    if (!source || !source->format->Amask)
        return source != nullptr;
    // Four-byte pixels are tested in place with their own alpha mask; other sizes are converted
    // first, since the loop reads 32 bits per pixel. A failed conversion answers false, which
    // claims nothing about the picture.
    SDL_Surface* wide = source->format->BytesPerPixel == 4 ? source : SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!wide)
        return false;
    const uint32_t alpha = wide->format->Amask;
    bool opaque = true;
    for (int y = 0; y < wide->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(wide->pixels) + y * wide->pitch);
        opaque = std::all_of(row, row + wide->w, [alpha](uint32_t p) { return (p & alpha) == alpha; });
    }
    if (wide != source)
        SDL_FreeSurface(wide);
    return opaque;
}

// Nulling both pointers makes the entry count as not made and a second call harmless. The size and
// id stay as they were.
void drop(CachedTexture& texture)
{
    if (texture.texture)
        SDL_DestroyTexture(texture.texture);
    if (texture.pixels)
        SDL_FreeSurface(texture.pixels);
    texture.texture = nullptr;
    texture.pixels = nullptr;
}

SDL_Texture* upload(SDL_Renderer* renderer, SDL_Surface* surface)
{
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    return texture;
}

}

// Lives in the picture's renderer slot; the cache that made it nulls `texture` when it goes
// first, so that a picture outliving the renderer frees nothing twice.
struct TextureCache::PictureTexture {
    struct Variant {
        CachedTexture texture;
        uint64_t lastUsed = 0;
    };
    using VariantKey = std::tuple<int, int, int, int, int, int, int, bool>; // region, size, angle, mirrored

    // The cache whose renderer made these textures. picture() reuses the entry only for that
    // cache; null once the cache is gone.
    const TextureCache* owner = nullptr;
    CachedTexture texture;
    std::map<VariantKey, Variant> variants;
    std::vector<uint64_t> recentVariants; // frames in which variants were made

    void release()
    {
        if (texture)
            drop(texture);
        texture.texture = nullptr;
        for (auto& [key, variant] : variants) {
            if (variant.texture)
                drop(variant.texture);
        }
        variants.clear();
    }
    ~PictureTexture() { release(); }
};

// Frees or keeps `surface` in either mode, so callers must not touch it afterwards. A failed
// upload or conversion leaves both pointers null, and the result tests false.
CachedTexture TextureCache::made(SDL_Surface* surface, int width, int height, int pad)
{
    CachedTexture made { nullptr, width, height, pad, ++m_lastId };
    if (!m_keepPixels) {
        made.texture = upload(m_renderer, surface);
        SDL_FreeSurface(surface);
        return made;
    }
    // The pixels stay at hand, as the target's format, for copies made without SDL, which then
    // needs no texture of its own.
    made.pixels = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ? surface : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (made.pixels != surface)
        SDL_FreeSurface(surface);
    return made;
}

TextureCache::TextureCache(SDL_Renderer* renderer, const FontLibrary& fonts)
    : m_renderer(renderer)
    , m_fonts(fonts)
{
}

// Pictures may outlive the cache, so their entries are emptied here, while the renderer should
// still exist, and disowned, so that another cache, even one at the same address, does not take
// them for its own. Entries that no longer lock have already freed their textures in their own
// destructor.
TextureCache::~TextureCache()
{
    for (auto& weak : m_pictures) {
        if (auto entry = weak.lock()) {
            entry->release();
            entry->owner = nullptr;
        }
    }
    for (auto& [key, entry] : m_texts) {
        if (entry.texture)
            drop(entry.texture);
    }
    for (auto& [key, entry] : m_shapes) {
        if (entry.texture)
            drop(entry.texture);
    }
}

const CachedTexture* TextureCache::picture(const Picture& picture)
{
    if (picture.missing())
        return nullptr;
    // An entry without a texture is a remembered failure: it gives null again instead of repeating
    // the attempt.
    if (auto* existing = static_cast<PictureTexture*>(picture.rendererData.get()); existing && existing->owner == this)
        return existing->texture ? &existing->texture : nullptr;

    auto entry = std::make_shared<PictureTexture>();
    entry->owner = this;
    constexpr int pad = 1;
    if (SDL_Surface* surface = padded(picture.surface(), pad)) {
        entry->texture = made(surface, picture.pixelWidth(), picture.pixelHeight(), pad);
        // Tested on the source, because the padded copy has a border of zero alpha and would fail.
        entry->texture.opaque = isOpaque(picture.surface());
    }
    // Drop the bookkeeping of pictures that are gone before adding one.
    std::erase_if(m_pictures, [](auto& weak) { return weak.expired(); });
    m_pictures.push_back(entry);
    picture.rendererData = entry;
    return entry->texture ? &entry->texture : nullptr;
}

const CachedTexture* TextureCache::pictureAt(const Picture& picture, const SDL_Rect& region, int width, int height, int angleTenths, bool mirrored)
{
    // This call also makes sure that rendererData holds this cache's entry, which the cast below
    // relies on.
    if (!TextureCache::picture(picture))
        return nullptr;
    // Caps a look at 16,777,216 pixels, 64 MiB at four bytes each: 8192 × 2048 just passes.
    if (width <= 0 || height <= 0 || static_cast<long>(width) * height > 4096L * 4096L)
        return nullptr;
    auto* entry = static_cast<PictureTexture*>(picture.rendererData.get());
    const PictureTexture::VariantKey key { region.x, region.y, region.w, region.h, width, height, angleTenths, mirrored };
    if (auto it = entry->variants.find(key); it != entry->variants.end()) {
        it->second.lastUsed = m_frame;
        return it->second.texture ? &it->second.texture : nullptr;
    }
    // A picture that needed several new looks within the last half second is animating: making
    // each look would cost more than letting the renderer scale it.
    std::erase_if(entry->recentVariants, [&](uint64_t made) { return m_frame - made > 30; });
    // Six looks made within the last 30 frames block a seventh. Looks already cached were returned
    // above and are not affected.
    if (entry->recentVariants.size() >= 6)
        return nullptr;
    entry->recentVariants.push_back(m_frame);
    auto& variant = entry->variants[key];
    variant.lastUsed = m_frame;
    if (SDL_Surface* surface = resample(picture.surface(), region, width, height, angleTenths / 10.0, mirrored)) {
        ++m_made;
        variant.texture = made(surface, surface->w, surface->h, 0);
    }
    return variant.texture ? &variant.texture : nullptr;
}

const CachedTexture* TextureCache::text(const void* owner, int slot, const TextLayout& layout, double scale, Color color, TextRows rows)
{
    const uint32_t packed = packColor(color);
    auto& entry = m_texts[{ owner, slot }];
    entry.lastUsed = m_frame;
    // `empty` tells a text with nothing to draw, which is remembered, from a failed upload, which
    // leaves it false and is tried again on the next call.
    if (entry.scale == scale && entry.color == packed && entry.rows == rows && sameLayout(entry.layout, layout) && (entry.texture || entry.empty))
        return entry.texture ? &entry.texture : nullptr;
    if (entry.texture)
        drop(entry.texture);
    entry.texture = {};
    entry.layout = layout;
    entry.scale = scale;
    entry.color = packed;
    entry.rows = rows;
    const TextRaster raster = layout.text.empty() ? TextRaster {} : m_fonts.rasterise(layout, scale, color, rows);
    entry.empty = raster.surface == nullptr;
    if (!raster.surface)
        return nullptr;
    ++m_made;
    entry.texture = made(raster.surface, raster.surface->w, raster.surface->h, 0);
    entry.texture.top = raster.top;
    return entry.texture ? &entry.texture : nullptr;
}

const CachedTexture* TextureCache::shape(const ShapeKey& key)
{
    if (key.width <= 0 || key.height <= 0 || key.width > 8192 || key.height > 8192)
        return nullptr;
    auto [it, added] = m_shapes.try_emplace(key);
    it->second.lastUsed = m_frame;
    if (!added)
        return it->second.texture ? &it->second.texture : nullptr;

    const double stroke = key.strokeQuarters / 4.0;
    const double hw = key.width / 2.0, hh = key.height / 2.0;
    // A radius beyond half the shorter side is cut to it: a 40 × 20 box asking for 25 gets 10,
    // which makes its ends half circles.
    const double radius = std::min({ key.radiusQuarters / 4.0, hw, hh });
    // The turned box's bounds, with room for the outline and the smoothed edge.
    const double angle = key.angleTenths / 10.0 * M_PI / 180.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double reachX = hw + stroke / 2 + 1, reachY = hh + stroke / 2 + 1;
    // Rounding up half the size and doubling keeps both sizes even, so the box's centre falls on a
    // pixel corner. An unturned 40 × 20 box with an outline of 2 reaches 20 + 1 + 1 = 22 by 12,
    // which makes a 44 × 24 surface.
    const int w = 2 * static_cast<int>(std::ceil(reachX * std::abs(cs) + reachY * std::abs(sn)));
    const int h = 2 * static_cast<int>(std::ceil(reachX * std::abs(sn) + reachY * std::abs(cs)));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    auto channel = [](uint32_t c, int shift) { return ((c >> shift) & 255) / 255.0; };
    double top[4], bottom[4], fill[4];
    // Shifts 24, 16, 8 and 0 pick red, green, blue and alpha, so index 3 is the opacity.
    for (int k = 0; k < 4; ++k) {
        top[k] = channel(key.strokeTop, 24 - 8 * k);
        bottom[k] = channel(key.strokeBottom, 24 - 8 * k);
        fill[k] = channel(key.fill, 24 - 8 * k);
    }
    const double outerTop = -hh - stroke / 2, outerHeight = std::max(1.0, key.height + stroke);
    // An outline thinner than a pixel is drawn one pixel wide and fainter instead: a stroke of 0.5
    // gives a half width of 0.5 at half opacity.
    const double band = std::max(stroke, 1.0) / 2, thin = std::min(stroke, 1.0);
    SDL_LockSurface(surface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        const double py = y + 0.5 - h / 2.0;
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5 - w / 2.0;
            // The pixel's centre in the box's own frame (turned back).
            const double lx = px * cs + py * sn, ly = -px * sn + py * cs;
            // Signed distance to the rounded box's edge: negative inside.
            const double qx = std::abs(lx) - hw + radius, qy = std::abs(ly) - hh + radius;
            // The first term measures outside the corner circles' centres, the second inside them.
            // For a 40 × 20 box of radius 4, the centre has qx = -16 and qy = -6, so d = 0 - 6 - 4
            // = -10, the distance to the nearest side.
            const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
            const double fillCover = std::clamp(0.5 - d, 0.0, 1.0) * fill[3];
            double strokeCover = 0;
            double sc[3] = { 0, 0, 0 };
            if (stroke > 0) {
                const double t = std::clamp((ly - outerTop) / outerHeight, 0.0, 1.0);
                for (int k = 0; k < 3; ++k)
                    sc[k] = top[k] + (bottom[k] - top[k]) * t;
                // Distance to the edge line, less half the outline's width, gives coverage over
                // one pixel. With a stroke of 2, d = 0.5 is fully covered, d = 1 half and d = 1.5
                // not at all, alike on both sides of the edge.
                strokeCover = std::clamp(0.5 - (std::abs(d) - band), 0.0, 1.0) * thin * (top[3] + (bottom[3] - top[3]) * t);
            }
            // The outline over the fill.
            const double a = strokeCover + fillCover * (1 - strokeCover);
            uint32_t pixel = 0;
            if (a > 0) {
                uint32_t rgb = 0;
                for (int k = 0; k < 3; ++k) {
                    // Dividing by the combined opacity gives straight colour, as SDL's blend mode
                    // multiplies by alpha itself. The a > 0 test keeps this from dividing by zero.
                    const double v = (sc[k] * strokeCover + fill[k] * fillCover * (1 - strokeCover)) / a;
                    rgb = (rgb << 8) | static_cast<uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L));
                }
                pixel = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | rgb;
            }
            row[x] = pixel;
        }
    }
    SDL_UnlockSurface(surface);
    ++m_made;
    it->second.texture = made(surface, w, h, 0);
    return it->second.texture ? &it->second.texture : nullptr;
}

// Sweeps on every 60th frame only, so a text or shape goes 181 to 240 frames after its last use:
// one last used in frame 59 goes at 240, one from frame 60 at 300.
void TextureCache::endFrame()
{
    ++m_frame;
    if (m_frame % 60 != 0)
        return;
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (m_frame - it->second.lastUsed > textLifetimeFrames) {
            if (it->second.texture)
                drop(it->second.texture);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
    // A picture's resampled looks stay while it lives, also out of sight, so that a logo that
    // scrolls back into view is not resampled again; past keptVariantBytes, those drawn
    // longest ago go first (never one drawn within the lifetime, which would only come back).
    struct Kept {
        uint64_t lastUsed;
        std::shared_ptr<PictureTexture> entry;
        PictureTexture::VariantKey key;
    };
    std::vector<Kept> idle;
    size_t bytes = 0;
    for (auto& weak : m_pictures) {
        auto entry = weak.lock();
        if (!entry)
            continue;
        for (auto& [key, variant] : entry->variants) {
            // Looks still being drawn count towards the budget but cannot be evicted, so the total
            // may stay above it. One 2048 × 2048 look fills it exactly.
            bytes += static_cast<size_t>(variant.texture.width) * static_cast<size_t>(variant.texture.height) * 4;
            if (m_frame - variant.lastUsed > textLifetimeFrames)
                idle.push_back({ variant.lastUsed, entry, key });
        }
    }
    std::sort(idle.begin(), idle.end(), [](const Kept& a, const Kept& b) { return a.lastUsed < b.lastUsed; });
    for (size_t i = 0; i < idle.size() && bytes > keptVariantBytes; ++i) {
        // Looked up again by key; the shared pointer in `idle` keeps the entry alive until the
        // sweep ends.
        auto it = idle[i].entry->variants.find(idle[i].key);
        bytes -= static_cast<size_t>(it->second.texture.width) * static_cast<size_t>(it->second.texture.height) * 4;
        if (it->second.texture)
            drop(it->second.texture);
        idle[i].entry->variants.erase(it);
    }
    for (auto it = m_shapes.begin(); it != m_shapes.end();) {
        if (m_frame - it->second.lastUsed > textLifetimeFrames) {
            if (it->second.texture)
                drop(it->second.texture);
            it = m_shapes.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t packColor(Color color)
{
    // Rounds to the nearest byte and clamps: 0.5 becomes 128, and 1.2 becomes 255. Colours that
    // round to the same bytes count as equal in text().
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    return (byte(color.r) << 24) | (byte(color.g) << 16) | (byte(color.b) << 8) | byte(color.a);
}

}
