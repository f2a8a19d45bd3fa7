#pragma once

#include <cstdint>

struct SDL_Color;
struct SDL_FRect;
struct SDL_Rect;
struct SDL_Surface;

namespace engine {

// Copies `source` of an ARGB8888 surface to (x, y) of an ARGB8888 target within `clip`,
// blended by its alpha times `mod` (or written as it is when `opaque`): the plain copy that
// SDL's software blitter makes one pixel at a time, made four or eight at a time.
void copyPixels(SDL_Surface* from, const SDL_Rect& source, int x, int y, SDL_Surface* to, const SDL_Rect& clip, uint8_t mod, bool opaque);

// Fills `box` within `clip` of an ARGB8888 target with `color`, written as it is when `opaque`
// and otherwise blended over what is there, to the pixels SDL's software renderer gives a
// filled rectangle (a box at fractions of a pixel covers the pixels its truncated corner and
// size do, at least one).
void fillPixels(SDL_Surface* to, const SDL_FRect& box, const SDL_Rect& clip, SDL_Color color, bool opaque);

// Copies `source` of an ARGB8888 surface onto the pixel box `target` of an ARGB8888 target, of
// any size, turned by `angle` degrees clockwise about the box's centre and mirrored top to
// bottom when asked, sampled bilinearly (outside `source` is clear), its colour multiplied by
// `color`'s and blended by its alpha times `color.a`. Only pixels within `clip` are written,
// and each is the same whatever the clip, so that a screen painted in pieces is painted alike.
void copyTransformed(SDL_Surface* from, const SDL_Rect& source, const SDL_FRect& target, double angle, bool mirrored, SDL_Color color, SDL_Surface* to, const SDL_Rect& clip);

}
