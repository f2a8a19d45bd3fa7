#pragma once

struct SDL_Surface;
struct SDL_Rect;

namespace engine {

// Redraws `region` of an RGBA32 picture at `width` × `height` pixels, turned by `degrees`
// clockwise about its centre and mirrored upside down when asked: bilinear, shrinking by more
// than half through a box filter first, with its edges smoothed over one pixel. The result is
// an ARGB8888 surface of the turned box's bounds plus a pixel all round (even sizes, the box's
// centre at the surface's centre), owned by the caller; null on failure.
SDL_Surface* resample(SDL_Surface* picture, const SDL_Rect& region, int width, int height, double degrees, bool mirrored);

}
