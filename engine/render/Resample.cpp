/*
 * Makes a new surface showing a region of a picture at a given size, turned and optionally
 * mirrored, with smoothed edges. The region is read into premultiplied floats, halved until it is
 * at most twice the wanted size, and then sampled backwards: each output pixel is turned back into
 * the upright box and blended from four texels. The picture is left unchanged, and the caller owns
 * the surface returned.
 */
#include "engine/render/Resample.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

// Premultiplied RGBA in floats, so that transparent texels lend no colour to their neighbours.
struct Texels {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    // Coordinates outside repeat the nearest edge texel, so that sampling may step over the
    // border. Both sides must be at least 1.
    const float* at(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

// Relies on resample() having checked the format, four bytes in the order R, G, B, A, and that the
// region lies within the surface.
Texels read(SDL_Surface* surface, const SDL_Rect& region)
{
    Texels t;
    t.width = region.w;
    t.height = region.h;
    t.rgba.resize(static_cast<size_t>(region.w) * static_cast<size_t>(region.h) * 4);
    SDL_LockSurface(surface);
    for (int y = 0; y < region.h; ++y) {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + (region.y + y) * surface->pitch + region.x * 4;
        for (int x = 0; x < region.w; ++x) {
            float* out = &t.rgba[(static_cast<size_t>(y) * static_cast<size_t>(region.w) + static_cast<size_t>(x)) * 4];
            const float a = row[x * 4 + 3] / 255.0f;
            for (int k = 0; k < 3; ++k)
                out[k] = row[x * 4 + k] / 255.0f * a;
            out[3] = a;
        }
    }
    SDL_UnlockSurface(surface);
    return t;
}

// Halves a side (or both) by averaging pairs of texels.
Texels halve(const Texels& in, bool across, bool down)
{
    Texels out;
    out.width = across ? std::max(1, in.width / 2) : in.width;
    out.height = down ? std::max(1, in.height / 2) : in.height;
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int sx = across ? 2 * x : x, sy = down ? 2 * y : y;
            float* o = &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 4];
            for (int k = 0; k < 4; ++k) {
                float sum = in.at(sx, sy)[k];
                int n = 1;
                if (across) {
                    sum += in.at(sx + 1, sy)[k];
                    ++n;
                }
                if (down) {
                    sum += in.at(sx, sy + 1)[k];
                    ++n;
                }
                if (across && down) {
                    sum += in.at(sx + 1, sy + 1)[k];
                    ++n;
                }
                o[k] = sum / static_cast<float>(n);
            }
        }
    }
    return out;
}

}

SDL_Surface* resample(SDL_Surface* picture, const SDL_Rect& region, int width, int height, double degrees, bool mirrored)
{
    // Refuses what read() and the divisions below could not handle; null also stands for a surface
    // that could not be made.
    if (!picture || picture->format->format != SDL_PIXELFORMAT_RGBA32 || width <= 0 || height <= 0 || region.w <= 0 || region.h <= 0 || region.x < 0 || region.y < 0
        || region.x + region.w > picture->w || region.y + region.h > picture->h)
        return nullptr;
    // Each side is halved on its own while over twice its target: 1000 texels for 100 pixels go to
    // 500, 250, then 125.
    Texels texels = read(picture, region);
    // Bilinear sampling is fair down to half size; below, average first.
    while (texels.width > 2 * width || texels.height > 2 * height)
        texels = halve(texels, texels.width > 2 * width, texels.height > 2 * height);

    const double angle = degrees * M_PI / 180.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double hw = width / 2.0, hh = height / 2.0;
    // The turned box with a pixel's margin all round for the soft edge. Both sides are even, so
    // the centre falls on a pixel corner: 100 × 50 unturned gives 102 × 52.
    const int w = 2 * static_cast<int>(std::ceil((hw + 1) * std::abs(cs) + (hh + 1) * std::abs(sn)));
    const int h = 2 * static_cast<int>(std::ceil((hw + 1) * std::abs(sn) + (hh + 1) * std::abs(cs)));
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out)
        return nullptr;
    const double toU = texels.width / static_cast<double>(width), toV = texels.height / static_cast<double>(height);
    SDL_LockSurface(out);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
        const double py = y + 0.5 - h / 2.0;
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5 - w / 2.0;
            // Back into the upright box: its own pixel coordinates from the centre.
            const double lx = px * cs + py * sn;
            double ly = -px * sn + py * cs;
            if (mirrored)
                ly = -ly;
            // Coverage falls from 1 to 0 over the pixel around each edge. For width 100, a pixel
            // centre at 49.5 counts fully and one at 50.5 not at all.
            const double cover = std::clamp(hw + 0.5 - std::abs(lx), 0.0, 1.0) * std::clamp(hh + 0.5 - std::abs(ly), 0.0, 1.0);
            if (cover <= 0) {
                row[x] = 0;
                continue;
            }
            // Texel centres lie at halves, hence the 0.5 taken off. With 200 texels for 100
            // pixels, lx = -49.5 gives u = 0.5, midway between texels 0 and 1. At the border u can
            // be negative, so it is floored, not truncated.
            const double u = (std::clamp(lx, -hw, hw) + hw) * toU - 0.5, v = (std::clamp(ly, -hh, hh) + hh) * toV - 0.5;
            const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
            const auto fu = static_cast<float>(u - u0), fv = static_cast<float>(v - v0);
            const float* t00 = texels.at(u0, v0);
            const float* t10 = texels.at(u0 + 1, v0);
            const float* t01 = texels.at(u0, v0 + 1);
            const float* t11 = texels.at(u0 + 1, v0 + 1);
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (t00[k] * (1 - fu) + t10[k] * fu) * (1 - fv) + (t01[k] * (1 - fu) + t11[k] * fu) * fv;
            // Alpha that would round to zero is dropped here, which also keeps the division by
            // c[3] below away from zero.
            const float a = c[3] * static_cast<float>(cover);
            if (a <= 0.5f / 255) {
                row[x] = 0;
                continue;
            }
            auto byte = [](float value) { return static_cast<uint32_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L)); };
            // Colours are divided by the sampled alpha without the coverage, so that a soft edge
            // fades in alpha only and does not darken.
            row[x] = (byte(a) << 24) | (byte(c[0] / c[3]) << 16) | (byte(c[1] / c[3]) << 8) | byte(c[2] / c[3]);
        }
    }
    SDL_UnlockSurface(out);
    return out;
}

}
