#include "engine/display/Picture.h"

#include <SDL2/SDL.h>

namespace engine {

Picture::Picture(std::string source, SDL_Surface* surface)
    : m_source(std::move(source))
    , m_surface(surface)
{
    if (m_surface) {
        m_width = m_surface->w;
        m_height = m_surface->h;
    }
}

Picture::~Picture()
{
    rendererData.reset();
    if (m_surface)
        SDL_FreeSurface(m_surface);
}

int ImageSheet::frameX(int n) const
{
    if (!picture || frameWidth <= 0)
        return 0;
    const int perRow = std::max(1, picture->pixelWidth() / frameWidth);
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
