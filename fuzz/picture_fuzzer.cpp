// Decodes arbitrary bytes as a picture file, as a channel logo, an app tile or a promotion from
// the content server is. Whatever they are: no crash, no sanitizer report, and a picture is
// decoded only within the bounds of the decoder (its size as its header declared it).

#include "engine/render/PictureFiles.h"

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto picture = engine::decodePictureData(std::string_view(reinterpret_cast<const char*>(data), size), "logo.png");
    if (!picture)
        return 0;
    check(!picture->missing());
    check(picture->pixelWidth() >= 1 && picture->pixelWidth() <= engine::maxPictureSide);
    check(picture->pixelHeight() >= 1 && picture->pixelHeight() <= engine::maxPictureSide);
    check(static_cast<long>(picture->pixelWidth()) * picture->pixelHeight() <= engine::maxPicturePixels);
    check(picture->surface()->format->format == SDL_PIXELFORMAT_RGBA32);
    return 0;
}
