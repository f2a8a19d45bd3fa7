#pragma once

#include "engine/display/Picture.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Decodes an image file with SDL_image into RGBA pixels: the engine's picture decoder
// (Engine::Parts::decodePicture). Pictures come from servers too (logos, tiles, promotions),
// so a file is decoded only when its header shows a PNG or a JPEG of at most maxPicturePixels
// (more than a screen can show: the largest, 1536 × 2048, has 3.1 million, the app's sharpest
// art 2.9) and at most maxPictureSide pixels a side (the longest strip of frames of that art is
// 2560); any other file is refused before anything is decoded, and one that is not a regular
// file (a FIFO, a device) is not even opened. Null when the file is missing, refused or
// unreadable.
inline constexpr int maxPictureSide = 4096;
inline constexpr long maxPicturePixels = 2048L * 2048L;
std::shared_ptr<const Picture> decodePictureFile(const std::string& file);
// The same for the bytes of a picture file, named `source`.
std::shared_ptr<const Picture> decodePictureData(std::string_view bytes, const std::string& source);

}
