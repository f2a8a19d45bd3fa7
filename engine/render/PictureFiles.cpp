#include "engine/render/PictureFiles.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace engine {

std::shared_ptr<const Picture> decodePictureFile(const std::string& file)
{
    SDL_Surface* surface = IMG_Load(file.c_str());
    if (surface && surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    if (!surface)
        return nullptr;
    const int width = surface->w, height = surface->h;
    return std::make_shared<const Picture>(file, std::shared_ptr<SDL_Surface>(surface, SDL_FreeSurface), width, height);
}

}
