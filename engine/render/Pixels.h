#pragma once

#include <cstdint>

struct SDL_Rect;
struct SDL_Surface;

namespace engine {

// Copies `source` of an ARGB8888 surface to (x, y) of an ARGB8888 target within `clip`,
// blended by its alpha times `mod` (or written as it is when `opaque`): the plain copy that
// SDL's software blitter makes one pixel at a time, made four or eight at a time.
void copyPixels(SDL_Surface* from, const SDL_Rect& source, int x, int y, SDL_Surface* to, const SDL_Rect& clip, uint8_t mod, bool opaque);

}
