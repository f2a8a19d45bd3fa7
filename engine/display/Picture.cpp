/*
 * Holds decoded pictures, loads them on first use, and finds where a numbered frame lies in a
 * sheet.
 */
#include "engine/display/Picture.h"

namespace engine {

Picture::Picture(std::string source)
    : m_source(std::move(source))
{
}

Picture::Picture(std::string source, std::shared_ptr<SDL_Surface> surface, int pixelWidth, int pixelHeight)
    : m_source(std::move(source))
    , m_surface(std::move(surface))
{
    if (m_surface) {
        m_width = pixelWidth;
        m_height = pixelHeight;
    }
}

Picture::~Picture()
{
    // The renderer's texture goes before the pixels it was made from.
    rendererData.reset();
}

const Picture* LazyPicture::get() const
{
    if (m_load) {
        m_picture = m_load();
        // Dropping the loader makes it run once, even when it gave null.
        m_load = nullptr;
    }
    return m_picture.get();
}

int ImageSheet::frameX(int n) const
{
    if (!picture || frameWidth <= 0)
        return 0;
    const int perRow = std::max(1, picture->pixelWidth() / frameWidth);
    // Frames count from 1, row by row: in a picture 256 wide with frames of 64, frame 6 is in the
    // second column, at x 64.
    return ((n - 1) % perRow) * frameWidth;
}

int ImageSheet::frameY(int n) const
{
    if (!picture || frameWidth <= 0)
        return 0;
    const int perRow = std::max(1, picture->pixelWidth() / frameWidth);
    return ((n - 1) / perRow) * frameHeight;
}

}
