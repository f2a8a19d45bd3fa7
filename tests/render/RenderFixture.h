/*
 * Draws a test's display tree without a window and lets the test read the colours back. A test
 * builds objects through the engine `t`, calls draw(), then asks at(), pixel() or inkIn(), which
 * look at `frame`, the copy of the screen taken by the last draw(). Changes made to the tree after
 * that show up in the next draw(). writePicture() supplies image files of known colours for tests
 * that load pictures.
 */
#pragma once

#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestEngine.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

// A test engine with real fonts drawn headless on a 640 × 960 screen (two pixels per unit).
struct RenderFixture : ::testing::Test {
    struct Pixel {
        int r = 0, g = 0, b = 0;
        // The tolerance holds for each channel by itself and includes its end: with 12, a channel
        // of 243 still passes for 255 and 242 does not.
        bool near(int rr, int gg, int bb, int tolerance = 12) const { return std::abs(r - rr) <= tolerance && std::abs(g - gg) <= tolerance && std::abs(b - bb) <= tolerance; }
        friend std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }
    };

    engine::TestEngine t { engine::TestEngine::Options { .realFonts = true } };
    // Declared after the engine and before the renderer, because the renderer is built from this
    // screen and the engine's fonts; members are made in the order they are declared.
    std::unique_ptr<engine::Screen> screen = engine::Screen::headless(640, 960);
    std::unique_ptr<engine::Renderer> renderer = std::make_unique<engine::Renderer>(screen->renderer(), *t.fonts());
    // Owned by the fixture: null until the first draw(), replaced by each later one and freed at
    // the end.
    SDL_Surface* frame = nullptr;

    RenderFixture()
    {
        renderer->viewport = { 320, 480, 640, 960 };
        // White, because inkIn() takes whatever differs from white as drawn.
        renderer->background = { 1, 1, 1, 1 };
        renderer->drawDirectlyInto(screen->surface());
    }
    ~RenderFixture() override
    {
        if (frame)
            SDL_FreeSurface(frame);
    }

    void draw()
    {
        screen->beginFrame();
        renderer->draw(t->stage(), &t->native(), t.clock().nowMs());
        screen->present();
        // A test may draw several times, so the previous copy is released before the pointer is
        // overwritten.
        if (frame)
            SDL_FreeSurface(frame);
        frame = screen->readPixels();
        // RENDER_TEST_SHOTS=folder keeps every frame drawn, to look at.
        if (const char* folder = std::getenv("RENDER_TEST_SHOTS")) {
            // The test's name and a running number make the file name, so two draws in one test
            // give two files, ending in -1 and -2.
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            screen->saveScreenshot(std::filesystem::path(folder) / (std::string(info->name()) + "-" + std::to_string(++m_shots) + ".png"));
        }
    }
    int m_shots = 0;

    // The pixel under a content point.
    Pixel at(double x, double y) const
    {
        // On the 640 × 960 screen the point (100, 100) is pixel (200, 200). Fractions are cut off,
        // not rounded.
        const engine::Point p = renderer->viewport.toPixels({ x, y });
        return pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    Pixel pixel(int px, int py) const
    {
        // Without a frame, or beyond its edge, the answer is -1 in each channel, a value no real
        // pixel has.
        if (!frame || px < 0 || py < 0 || px >= frame->w || py >= frame->h)
            return { -1, -1, -1 };
        // The pitch counts bytes, so the row is found on a byte pointer before it is read as
        // 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(frame->pixels) + py * frame->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[px], frame->format, &r, &g, &b);
        return { r, g, b };
    }
    // Pixels within a content box that differ from white.
    int inkIn(double x0, double y0, double x1, double y1) const
    {
        const engine::Point a = renderer->viewport.toPixels({ x0, y0 }), b = renderer->viewport.toPixels({ x1, y1 });
        int ink = 0;
        // The right and bottom ends are left out. The count is in screen pixels: a box of 36 × 36
        // units holds 72 × 72 = 5,184 of them. A pixel counts once any channel is below 215.
        for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
            for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x)
                ink += !pixel(x, y).near(255, 255, 255, 40);
        return ink;
    }

    // Writes a PNG of w × h pixels whose quadrants have the given colours (0xRRGGBBAA, reading
    // order) into the temporary folder; returns its name there.
    std::string writePicture(const std::string& name, int w, int h, std::vector<uint32_t> quadrants)
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int q = 0; q < 4; ++q) {
            // q % 2 is the column and q / 2 the row, so the third colour (q = 2) goes to the
            // bottom left. The sides should be even, as halves are whole numbers.
            const SDL_Rect r { (q % 2) * w / 2, (q / 2) * h / 2, w / 2, h / 2 };
            // Reads four entries without a check, so the caller must pass at least that many.
            const uint32_t c = quadrants[static_cast<size_t>(q)];
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c >> 24, (c >> 16) & 255, (c >> 8) & 255, c & 255));
        }
        // Tests load the returned name with BaseDir::temporary, which leads to this folder.
        const auto path = t->files().temporaryDir / name;
        IMG_SavePNG(s, path.string().c_str());
        SDL_FreeSurface(s);
        return name;
    }
};
