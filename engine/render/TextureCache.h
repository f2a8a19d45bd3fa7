#pragma once

#include "engine/display/Geometry.h"
#include "engine/display/Text.h"
#include "engine/render/Fonts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;

namespace engine {

class Picture;

// A texture and its size in pixels. Pictures and shapes get a transparent border of `pad`
// pixels, so that smooth scaling and turning also smooth their outer edges. It is SDL's
// texture, or, when the cache keeps pixels (keepPixels), only those pixels.
struct CachedTexture {
    SDL_Texture* texture = nullptr; // null when only the pixels are kept
    int width = 0;  // the picture, text or shape itself, without the border
    int height = 0;
    int pad = 0;
    // Which texture this is, never reused: what a frame drew is compared with the last by it.
    uint64_t id = 0;
    // Every pixel of the picture itself (the border aside) fully opaque.
    bool opaque = false;
    // The texture's pixels (ARGB8888) when the cache keeps them (keepPixels).
    SDL_Surface* pixels = nullptr;
    // Texts: the text's pixel row (from the top of its first line) of the texture's first row.
    int top = 0;

    // Whether it was made.
    explicit operator bool() const { return texture || pixels; }
};

// A rounded box as drawn, in pixels: its size, corner radius, outline width, the angle it is
// turned by, and colours (0xRRGGBBAA). Rectangles are boxes of radius 0.
struct ShapeKey {
    int width = 0;
    int height = 0;
    int radiusQuarters = 0; // radius in quarter pixels
    int strokeQuarters = 0; // outline width in quarter pixels
    int angleTenths = 0;    // clockwise, in tenths of a degree, 0 to 3599
    uint32_t fill = 0;
    uint32_t strokeTop = 0;
    uint32_t strokeBottom = 0;
    auto tie() const { return std::tie(width, height, radiusQuarters, strokeQuarters, angleTenths, fill, strokeTop, strokeBottom); }
    bool operator<(const ShapeKey& o) const { return tie() < o.tie(); }
};

// The renderer's textures: one per picture and its resampled looks (kept while the picture
// lives, the looks within a budget), one per shown text and one per shape look (dropped when
// left out of a few seconds of drawn frames). Colours
// are baked into texts and shapes, so that drawing them is a plain blended copy, the software
// renderer's fastest path; only opacity is applied when drawing.
class TextureCache {
public:
    TextureCache(SDL_Renderer* renderer, const FontLibrary& fonts);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Null for a missing picture or when the texture cannot be made.
    const CachedTexture* picture(const Picture& picture);
    // `region` of a picture redrawn at `width` × `height` pixels turned by `angleTenths` of a
    // degree (smooth, edges smoothed; see resample), to be copied pixel for pixel centred on the
    // box's centre; kept with the picture while it is drawn so. Null when it cannot be made, or
    // when the picture keeps changing size or angle (an animation): the caller then lets the
    // renderer scale and turn it, frame by frame.
    const CachedTexture* pictureAt(const Picture& picture, const SDL_Rect& region, int width, int height, int angleTenths, bool mirrored);
    // The texture of `rows` of `layout` in `color` at `scale` × its measured pixel size, cached
    // under (owner, slot): one entry per place that shows a text. Null for an empty text.
    const CachedTexture* text(const void* owner, int slot, const TextLayout& layout, double scale, Color color, TextRows rows = {});
    // The texture of a rounded box with its outline centred on its edge, turned, analytically
    // smoothed, to be copied pixel for pixel centred on the box's centre (`width` and
    // `height` of the result are the turned box's bounds); null for a box under a pixel.
    const CachedTexture* shape(const ShapeKey& key);
    // Keeps the pixels of every texture made from now on (CachedTexture::pixels), instead of
    // making SDL textures of them: for drawing them without SDL.
    void keepPixels() { m_keepPixels = true; }
    // Called once per drawn frame: forgets texts and shapes that were not drawn in the last
    // few seconds of drawing.
    void endFrame();
    size_t textCount() const { return m_texts.size(); }
    size_t shapeCount() const { return m_shapes.size(); }
    // Texts, shapes and picture looks drawn into new textures so far (each one costs a raster).
    uint64_t madeCount() const { return m_made; }

private:
    struct PictureTexture;
    struct TextEntry {
        TextLayout layout;
        double scale = 1;
        uint32_t color = 0;
        TextRows rows;
        CachedTexture texture;
        bool empty = false;
        uint64_t lastUsed = 0;
    };
    struct ShapeEntry {
        CachedTexture texture;
        uint64_t lastUsed = 0;
    };

    SDL_Renderer* m_renderer;
    const FontLibrary& m_fonts;
    std::vector<std::weak_ptr<PictureTexture>> m_pictures;
    std::map<std::pair<const void*, int>, TextEntry> m_texts;
    std::map<ShapeKey, ShapeEntry> m_shapes;
    uint64_t m_frame = 0;
    uint64_t m_made = 0;
    uint64_t m_lastId = 0;
    bool m_keepPixels = false;

    // A texture of `surface` (which it takes) with its id, and its pixels when they are kept.
    CachedTexture made(SDL_Surface* surface, int width, int height, int pad);
};

// A colour as 0xRRGGBBAA bytes.
uint32_t packColor(Color color);

}
