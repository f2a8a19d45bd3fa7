#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;

namespace engine {

// Decoded pixels of an image file, shared by every object that shows it. A picture whose file
// could not be read is `missing` and is drawn as a visible placeholder. The pixels are the
// back end's (an SDL surface, engine/render/PictureFiles.h), released with the picture.
class Picture {
public:
    // A missing picture.
    explicit Picture(std::string source);
    Picture(std::string source, std::shared_ptr<SDL_Surface> surface, int pixelWidth, int pixelHeight);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    const std::string& source() const { return m_source; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    bool missing() const { return m_surface == nullptr; }
    // RGBA pixels, or null for a missing picture.
    SDL_Surface* surface() const { return m_surface.get(); }

    // Renderer-side cache (a texture), released with the picture.
    mutable std::shared_ptr<void> rendererData;

private:
    std::string m_source;
    std::shared_ptr<SDL_Surface> m_surface;
    int m_width = 0;
    int m_height = 0;
};

// Reads an image file into a picture; null when the file is missing or cannot be decoded.
using PictureDecoder = std::function<std::shared_ptr<const Picture>(const std::string& file)>;

// A picture cut into equal frames, numbered from 1 in reading order. Frame sizes are in the
// picture's pixels; a sprite of the sheet is `scale` times smaller (a sheet of the sharper set
// has frames of twice the pixels, shown at the same size).
struct ImageSheet {
    std::shared_ptr<const Picture> picture;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 0;
    double scale = 1;

    // Pixel position of frame n (from 1) in the picture.
    int frameX(int n) const;
    int frameY(int n) const;
};

// A named run of frames of a sheet: `start`, `count` frames, each shown `time` / count ms.
struct SpriteSequence {
    std::string name;
    int start = 1;
    int count = 1;
    double time = 100;
    int loopCount = 1;
};

}
