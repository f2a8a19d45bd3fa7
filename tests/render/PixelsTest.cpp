// The engine's own pixel code, against SDL's software renderer where it stands in for it (fills
// must come out identical), and by geometry where it draws its own way (turned and scaled copies).
#include "engine/render/Pixels.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace engine;

namespace {

struct Surface {
    SDL_Surface* s;
    Surface(int w, int h)
        : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888))
    {
    }
    ~Surface() { SDL_FreeSurface(s); }
    uint32_t& at(int x, int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x]; }
    // A background of every colour and alpha, so that each channel's arithmetic is exercised.
    void pattern()
    {
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                at(x, y) = (0x9e3779b9u * static_cast<uint32_t>(y * s->w + x + 1)) ^ 0x5a5a5a5au;
    }
    void fill(uint32_t argb)
    {
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                at(x, y) = argb;
    }
    int differences(Surface& other)
    {
        int n = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                n += at(x, y) != other.at(x, y);
        return n;
    }
};

int channel(uint32_t p, int shift)
{
    return static_cast<int>((p >> shift) & 255);
}

bool near(uint32_t p, uint32_t rgb, int tolerance = 16)
{
    for (int shift : { 16, 8, 0 }) {
        if (std::abs(channel(p, shift) - channel(rgb, shift)) > tolerance)
            return false;
    }
    return true;
}

}

TEST(PixelsTest, FillsComeOutAsTheSoftwareRenderersToTheBit)
{
    struct Case {
        SDL_FRect box;
        SDL_Rect clip;
        SDL_Color color;
    };
    const Case cases[] = {
        { { 3, 4, 20, 10 }, { 0, 0, 64, 64 }, { 200, 100, 50, 128 } },
        { { 2.7f, 3.2f, 10.6f, 0.4f }, { 0, 0, 64, 64 }, { 10, 250, 90, 77 } },   // fractions; under a pixel high
        { { -5.5f, 40, 30, 30 }, { 0, 0, 64, 64 }, { 255, 255, 255, 1 } },       // off the left and bottom edges
        { { 0, 0, 64, 64 }, { 10, 12, 17, 9 }, { 0, 0, 0, 254 } },                // clipped
        { { 1, 1, 61, 5 }, { 0, 0, 64, 64 }, { 33, 66, 99, 255 } },               // opaque
        { { 8, 8, 33, 33 }, { 0, 0, 64, 64 }, { 91, 13, 200, 0 } },               // clear
    };
    for (const auto& c : cases) {
        for (bool opaque : { false, true }) {
            if (opaque && c.color.a != 255)
                continue;
            Surface sdl(64, 64), own(64, 64);
            sdl.pattern();
            own.pattern();
            SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(sdl.s);
            SDL_SetRenderDrawBlendMode(renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
            SDL_RenderSetClipRect(renderer, &c.clip);
            SDL_RenderFillRectF(renderer, &c.box);
            SDL_RenderFlush(renderer);
            SDL_DestroyRenderer(renderer);
            fillPixels(own.s, c.box, c.clip, c.color, opaque);
            EXPECT_EQ(own.differences(sdl), 0) << c.box.x << "," << c.box.y << " " << c.box.w << "x" << c.box.h << " alpha " << int(c.color.a) << (opaque ? " opaque" : "");
        }
    }
}

TEST(PixelsTest, TurnedAndScaledCopiesLandWhereTheyShouldAndNoCutShows)
{
    // Four by two texels: the top row red, green, blue, yellow; the bottom row all black.
    Surface source(4, 2);
    const uint32_t top[] = { 0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u };
    for (int x = 0; x < 4; ++x) {
        source.at(x, 0) = top[x];
        source.at(x, 1) = 0xff000000u;
    }
    const SDL_Rect whole { 0, 0, 4, 2 }, screen { 0, 0, 64, 64 };
    auto draw = [&](Surface& to, double angle, bool mirrored, SDL_Color color, const SDL_Rect& clip) {
        // Texel centres on pixel centres, so that they come out as they are.
        copyTransformed(source.s, whole, { 11.5f, 21.5f, 40, 20 }, angle, mirrored, color, to.s, clip);
    };
    const SDL_Color plain { 255, 255, 255, 255 };

    struct Spot {
        int x, y;
        uint32_t rgb;
    };
    struct Case {
        const char* what;
        double angle;
        bool mirrored;
        SDL_Color color;
        int tolerance;
        std::vector<Spot> spots;
        std::vector<Spot> untouched; // still white
    };
    const Case cases[] = {
        // Each texel a 10 × 10 block; the outside untouched beyond the half texel its edges are
        // smoothed over.
        { "ten times as large, upright", 0, false, plain, 16, { { 16, 26, 0xff0000 }, { 46, 26, 0xffff00 }, { 31, 36, 0x000000 } }, { { 5, 30 }, { 30, 10 } } },
        // The top row runs down the right side, red at the top, the black row down the left; the
        // box stands 20 wide and 40 high about the same centre.
        { "a quarter turn clockwise", 90, false, plain, 16, { { 36, 16, 0xff0000 }, { 36, 46, 0xffff00 }, { 26, 30, 0x000000 } }, { { 12, 32 }, { 32, 4 } } },
        { "mirrored top to bottom", 0, true, plain, 16, { { 16, 26, 0x000000 }, { 16, 36, 0xff0000 } }, {} },
        // Over white: red at half strength; blue through a red tint is black at half.
        { "tinted red, half transparent", 0, false, { 255, 0, 0, 128 }, 3, { { 16, 26, 0xff7f7f }, { 36, 26, 0x7f7f7f } }, {} },
    };
    for (const auto& c : cases) {
        Surface to(64, 64);
        to.fill(0xffffffffu);
        draw(to, c.angle, c.mirrored, c.color, screen);
        for (const Spot& spot : c.spots)
            EXPECT_TRUE(near(to.at(spot.x, spot.y), spot.rgb, c.tolerance)) << c.what << " at " << spot.x << "," << spot.y << ": " << std::hex << to.at(spot.x, spot.y);
        for (const Spot& spot : c.untouched)
            EXPECT_EQ(to.at(spot.x, spot.y), 0xffffffffu) << c.what << " at " << spot.x << "," << spot.y;
    }

    // At an odd angle and tint, painted in three pieces or in one: the same pixels.
    Surface once(64, 64), pieces(64, 64);
    once.pattern();
    pieces.pattern();
    const SDL_Color odd { 250, 200, 120, 190 };
    draw(once, 33.3, true, odd, screen);
    for (const SDL_Rect& piece : { SDL_Rect { 0, 0, 64, 21 }, SDL_Rect { 0, 21, 29, 43 }, SDL_Rect { 29, 21, 35, 43 } })
        draw(pieces, 33.3, true, odd, piece);
    EXPECT_EQ(pieces.differences(once), 0);
}
