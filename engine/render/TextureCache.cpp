#include "engine/render/TextureCache.h"

#include "engine/display/Picture.h"
#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace engine {

namespace {

constexpr uint64_t textLifetimeFrames = 180;

bool sameLayout(const TextLayout& a, const TextLayout& b)
{
    return a.fontSize == b.fontSize && a.wrapWidth == b.wrapWidth && a.align == b.align && a.text == b.text && a.fontName == b.fontName;
}

// A copy of `source` with a border of `pad` pixels that repeats the edge colours at no opacity:
// smooth scaling then fades the edge out instead of blending it with black.
SDL_Surface* padded(SDL_Surface* source, int pad)
{
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba)
        return nullptr;
    const int w = rgba->w, h = rgba->h;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w + 2 * pad, h + 2 * pad, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) {
        SDL_FreeSurface(rgba);
        return nullptr;
    }
    SDL_LockSurface(rgba);
    SDL_LockSurface(out);
    for (int y = 0; y < out->h; ++y) {
        const int sy = std::clamp(y - pad, 0, h - 1);
        const auto* from = reinterpret_cast<const uint8_t*>(rgba->pixels) + sy * rgba->pitch;
        auto* to = reinterpret_cast<uint8_t*>(out->pixels) + y * out->pitch;
        for (int x = 0; x < out->w; ++x) {
            const int sx = std::clamp(x - pad, 0, w - 1);
            std::copy_n(from + sx * 4, 4, to + x * 4);
            if (sx != x - pad || sy != y - pad)
                to[x * 4 + 3] = 0;
        }
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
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
    const TextureCache* owner = nullptr;
    CachedTexture texture;
    ~PictureTexture()
    {
        if (texture.texture)
            SDL_DestroyTexture(texture.texture);
    }
};

TextureCache::TextureCache(SDL_Renderer* renderer, const FontLibrary& fonts)
    : m_renderer(renderer)
    , m_fonts(fonts)
{
}

TextureCache::~TextureCache()
{
    for (auto& weak : m_pictures) {
        if (auto entry = weak.lock()) {
            if (entry->texture.texture)
                SDL_DestroyTexture(entry->texture.texture);
            entry->texture.texture = nullptr;
            entry->owner = nullptr;
        }
    }
    for (auto& [key, entry] : m_texts) {
        if (entry.texture.texture)
            SDL_DestroyTexture(entry.texture.texture);
    }
}

const CachedTexture* TextureCache::picture(const Picture& picture)
{
    if (picture.missing())
        return nullptr;
    if (auto* existing = static_cast<PictureTexture*>(picture.rendererData.get()); existing && existing->owner == this)
        return existing->texture.texture ? &existing->texture : nullptr;

    auto entry = std::make_shared<PictureTexture>();
    entry->owner = this;
    constexpr int pad = 1;
    if (SDL_Surface* surface = padded(picture.surface(), pad)) {
        entry->texture = { upload(m_renderer, surface), picture.pixelWidth(), picture.pixelHeight(), pad };
        SDL_FreeSurface(surface);
    }
    // Drop the bookkeeping of pictures that are gone before adding one.
    std::erase_if(m_pictures, [](auto& weak) { return weak.expired(); });
    m_pictures.push_back(entry);
    picture.rendererData = entry;
    return entry->texture.texture ? &entry->texture : nullptr;
}

const CachedTexture* TextureCache::text(const void* owner, int slot, const TextLayout& layout, double scale)
{
    auto& entry = m_texts[{ owner, slot }];
    entry.lastUsed = m_frame;
    if (entry.texture.texture && entry.scale == scale && sameLayout(entry.layout, layout))
        return &entry.texture;
    if (!entry.texture.texture && entry.scale == scale && sameLayout(entry.layout, layout) && entry.texture.width < 0)
        return nullptr; // known to draw nothing
    if (entry.texture.texture)
        SDL_DestroyTexture(entry.texture.texture);
    entry.texture = {};
    entry.layout = layout;
    entry.scale = scale;
    SDL_Surface* surface = layout.text.empty() ? nullptr : m_fonts.rasterise(layout, scale);
    if (!surface) {
        entry.texture.width = -1;
        return nullptr;
    }
    entry.texture = { upload(m_renderer, surface), surface->w, surface->h, 0 };
    SDL_FreeSurface(surface);
    return entry.texture.texture ? &entry.texture : nullptr;
}

void TextureCache::endFrame()
{
    ++m_frame;
    if (m_frame % 60 != 0)
        return;
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (m_frame - it->second.lastUsed > textLifetimeFrames) {
            if (it->second.texture.texture)
                SDL_DestroyTexture(it->second.texture.texture);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
}

}
