#pragma once

#include "engine/display/Text.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class FontLibrary;
class Picture;

// A texture and its size in pixels. Pictures get a transparent border of `pad` pixels (their
// edge colours at no opacity), so that smooth scaling also smooths their outer edges.
struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;  // the picture or text itself, without the border
    int height = 0;
    int pad = 0;
};

// The renderer's textures: one per picture (kept while the picture lives) and one per shown
// text (dropped when its text has not been drawn for a few seconds).
class TextureCache {
public:
    TextureCache(SDL_Renderer* renderer, const FontLibrary& fonts);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Null for a missing picture or when the texture cannot be made.
    const CachedTexture* picture(const Picture& picture);
    // The texture of `layout` at `scale` × its measured pixel size, cached under (owner, slot):
    // one entry per place that shows a text. Null for an empty text.
    const CachedTexture* text(const void* owner, int slot, const TextLayout& layout, double scale);
    // Called once per frame: forgets texts that were not shown for a while.
    void endFrame();
    size_t textCount() const { return m_texts.size(); }

private:
    struct PictureTexture;
    struct TextEntry {
        TextLayout layout;
        double scale = 1;
        CachedTexture texture;
        uint64_t lastUsed = 0;
    };

    SDL_Renderer* m_renderer;
    const FontLibrary& m_fonts;
    std::vector<std::weak_ptr<PictureTexture>> m_pictures;
    std::map<std::pair<const void*, int>, TextEntry> m_texts;
    uint64_t m_frame = 0;
};

}
