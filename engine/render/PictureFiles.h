#pragma once

#include "engine/display/Picture.h"

#include <memory>
#include <string>

namespace engine {

// Decodes an image file (PNG, JPEG, ...) with SDL_image into RGBA pixels: the engine's picture
// decoder (Engine::Parts::decodePicture). Null when the file is missing or unreadable.
std::shared_ptr<const Picture> decodePictureFile(const std::string& file);

}
