// Frame time of the renderer on a scene of 2000 mixed objects, headless at 640 × 960, beside
// the budget of a frame (16.7 ms): every object moved (the whole frame drawn, texts from the
// cache), a tenth of them moved (scattered over the screen, and as one panel), and nothing
// changed. Prints the mean and the 95th percentile per frame, and the share of the screen
// redrawn; then the whole and the scattered frames again painted in fewer bands at once (one:
// the cost on a single core; four: a phone's big cores). The floor, in the same run: the
// screen's every pixel written once, on one core (what a frame that redraws all cannot undercut).
// The bands by default are one per core this process may run on: run it under taskset to
// choose them (taskset -c 0-3 for four).
#include "engine/render/Bands.h"
#include "engine/render/Fonts.h"
#include "engine/render/Pixels.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestEngine.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace engine;

namespace {

using Steady = std::chrono::steady_clock;

double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    const double p95 = times[static_cast<size_t>(0.95 * static_cast<double>(times.size() - 1))];
    std::printf("%-46s mean %7.3f ms   p95 %7.3f ms   max %7.3f ms   (%zu frames)\n", what, mean, p95, times.back(), times.size());
}

std::string writePicture(const std::filesystem::path& dir)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const SDL_Rect px { x, y, 1, 1 };
            const bool inside = std::hypot(x - 31.5, y - 31.5) < 30;
            SDL_FillRect(s, &px, SDL_MapRGBA(s->format, static_cast<Uint8>(x * 4), static_cast<Uint8>(y * 4), 200, inside ? 255 : 0));
        }
    const auto file = dir / "bench.png";
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return "bench.png";
}

}

int main()
{
    TestEngine t(TestEngine::Options { .realFonts = true });
    auto& display = t->display();
    const std::string picture = writePicture(t->files().temporaryDir);
    auto sheet = std::make_shared<ImageSheet>();
    sheet->picture = display.pictures().load(t->files().path(picture, BaseDir::temporary));
    sheet->frameWidth = sheet->frameHeight = 32;
    sheet->frameCount = 4;

    // 2000 objects: rectangles (a third turned), outlined rounded rectangles (half with
    // gradients), polylines, pictures (scaled, some turned and faded), sprites, single-line
    // and wrapped texts, and rows inside clipping containers.
    std::vector<DisplayObject*> moving;
    std::vector<std::pair<std::string, Group*>> kinds;
    Group* current = nullptr;
    auto kind = [&](const std::string& name) -> Group& {
        current = &display.newGroup(t->stage());
        kinds.emplace_back(name, current);
        return *current;
    };
    int n = 0;
    auto place = [&](DisplayObject& o) {
        o.x = 10 + (n * 37) % 300;
        o.y = 10 + (n * 53) % 460;
        moving.push_back(&o);
        ++n;
    };
    auto& root0 = kind("400 rectangles, a third turned");
    for (int i = 0; i < 400; ++i) {
        auto& r = display.newRect(root0, 0, 0, 20 + i % 30, 10 + i % 20);
        r.setFillColor((i % 7) / 7.0, (i % 5) / 5.0, 0.6, 0.9);
        r.rotation = i % 3 == 0 ? i % 90 : 0;
        place(r);
    }
    auto& root1 = kind("300 outlined rounded rectangles");
    for (int i = 0; i < 300; ++i) {
        auto& r = display.newRoundedRect(root1, 0, 0, 60, 30, 6);
        r.setFillColor(1, 1, 1, 0.8);
        r.strokeWidth = 1 + i % 3;
        if (i % 2)
            r.strokeGradient = VerticalGradient { { 0, 0.6f, 1, 1 }, { 0, 0.6f, 1, 0 } };
        place(r);
    }
    auto& root2 = kind("200 polylines");
    for (int i = 0; i < 200; ++i) {
        auto& l = display.newLine(root2, 0, 0, 30, 10);
        l.append({ 50, -10 });
        l.strokeWidth = 1 + i % 4;
        place(l);
    }
    auto& root3 = kind("400 pictures, a quarter turned");
    for (int i = 0; i < 400; ++i) {
        auto& image = display.newImage(root3, picture, BaseDir::temporary);
        image.xScale = image.yScale = 0.5 + (i % 4) * 0.25;
        image.rotation = i % 4 == 0 ? 30 : 0;
        image.alpha = i % 5 == 0 ? 0.5 : 1;
        place(image);
    }
    for (int i = 0; i < 100; ++i) {
        auto& sprite = display.newSprite(root3, sheet, { { "a", 1 + i % 4 } });
        sprite.setFrame(1 + i % 4);
        place(sprite);
    }
    auto& root4 = kind("400 texts and 100 wrapped texts");
    for (int i = 0; i < 400; ++i) {
        auto& text = display.newText(root4, i % 2 ? "Dźwięki aplikacji" : "Kanał " + std::to_string(i), 0, 0, i % 3 ? "Roboto-Light" : "Helvetica", 10 + i % 8);
        text.setFillColor(0.16, 0.16, 0.16);
        place(text);
    }
    for (int i = 0; i < 100; ++i) {
        auto& text = display.newMultilineText(root4, "Wprowadź ręcznie adres IP Twojego Kalvo Playera", 0, 0, 120, 0, "Roboto-Regular", 11, TextAlign::center);
        text.setFillColor(0.1, 0.1, 0.5);
        place(text);
    }
    auto& root5 = kind("25 containers of 3 rows");
    for (int i = 0; i < 25; ++i) {
        auto& clip = display.newContainer(root5, 120, 40);
        place(clip);
        for (int k = 0; k < 3; ++k) {
            auto& row = display.newRect(clip, 0, -20 + k * 20, 140, 18);
            row.setFillColor(0.9, 0.9 - k * 0.2, 0.3);
            ++n;
        }
    }
    std::printf("scene: %d objects, content 320 x 480 on 640 x 960 pixels\n", n);

    auto screen = Screen::headless(640, 960);
    Renderer renderer(screen->renderer(), *t.fonts());
    renderer.viewport = { 320, 480, 640, 960 };
    renderer.background = { 1, 1, 1, 1 };
    renderer.drawDirectlyInto(screen->surface());

    // Which objects move: all, or every tenth, or the tenth that lie in one band of the screen.
    std::vector<DisplayObject*> everyTenth, panel;
    for (size_t i = 0; i < moving.size(); ++i) {
        if (i % 10 == 0)
            everyTenth.push_back(moving[i]);
    }
    {
        std::vector<DisplayObject*> byHeight = moving;
        std::sort(byHeight.begin(), byHeight.end(), [](auto* a, auto* b) { return a->y < b->y; });
        panel.assign(byHeight.begin(), byHeight.begin() + static_cast<std::ptrdiff_t>(byHeight.size() / 10));
    }
    const std::vector<DisplayObject*>* movers = &moving;
    double redrawn = 0;
    auto frame = [&](int f, bool move) {
        if (move) {
            for (size_t i = 0; i < movers->size(); ++i)
                (*movers)[i]->x += (f + static_cast<int>(i)) % 2 ? 0.5 : -0.5;
        }
        screen->beginFrame();
        const auto start = Steady::now();
        const bool drew = renderer.drawIfChanged(t->stage(), &t->native(), f * 16.7);
        screen->present();
        const double took = ms(Steady::now() - start);
        if (drew)
            redrawn += renderer.stats().redrawnShare;
        return took;
    };
    for (int f = 0; f < 30; ++f)
        frame(f, true);
    std::vector<double> full, idle;
    for (int f = 0; f < 300; ++f)
        full.push_back(frame(f, true));
    for (int f = 0; f < 300; ++f)
        idle.push_back(frame(f, false));
    // A still screen that the user touches again: the first change after 5 s without one.
    std::vector<double> afterStill;
    for (int round = 0; round < 5; ++round) {
        for (int f = 0; f < 300; ++f)
            frame(f, false);
        afterStill.push_back(frame(0, true));
    }
    auto tenth = [&](const std::vector<DisplayObject*>& which) {
        movers = &which;
        std::vector<double> times;
        redrawn = 0;
        for (int f = 0; f < 300; ++f)
            times.push_back(frame(f, true));
        movers = &moving;
        return times;
    };
    const std::vector<double> scattered = tenth(everyTenth);
    const double scatteredShare = redrawn / 300;
    const std::vector<double> banded = tenth(panel);
    const double bandedShare = redrawn / 300;
    std::vector<double> floor;
    for (int f = 0; f < 300; ++f) {
        const SDL_FRect whole { 0, 0, 640, 960 };
        const auto start = Steady::now();
        fillPixels(screen->surface(), whole, { 0, 0, 640, 960 }, { 255, 255, 255, 255 }, true);
        floor.push_back(ms(Steady::now() - start));
    }
    std::printf("budget of a frame: 16.667 ms (8.333 ms at 120 Hz); target for a full redraw 8.3 ms on one core, 4 ms on four; painted in %d bands at once\n", Bands::forThisMachine());
    report("floor: every pixel written once, one core", floor);
    report("every object moved (full redraw)", full);
    report("a tenth moved, scattered", scattered);
    std::printf("%-46s %.0f %% of the screen redrawn\n", "", scatteredShare * 100);
    report("a tenth moved, in one band", banded);
    std::printf("%-46s %.0f %% of the screen redrawn\n", "", bandedShare * 100);
    report("nothing changed (frame skipped)", idle);
    report("first change after 5 s of stillness", afterStill);
    for (int bands : { 1, 4 }) {
        renderer.bands = bands;
        std::vector<double> whole;
        for (int f = 0; f < 100; ++f)
            whole.push_back(frame(f, true));
        report(("every object moved, " + std::to_string(bands) + " band(s)").c_str(), whole);
        report(("a tenth moved, scattered, " + std::to_string(bands) + " band(s)").c_str(), tenth(everyTenth));
    }
    renderer.bands = 0;
    // The same, one kind of object at a time, to see where the time goes.
    for (auto& [name, group] : kinds) {
        for (auto& [other, g] : kinds)
            g->isVisible = g == group;
        std::vector<double> times;
        for (int f = 0; f < 60; ++f)
            times.push_back(frame(f, true));
        report(("  " + name).c_str(), times);
    }
    for (auto& [other, g] : kinds)
        g->isVisible = true;
    frame(0, true);
    std::printf("leaves drawn in the last full frame: %d, texts cached: %zu\n", renderer.stats().objectsDrawn, renderer.stats().cachedTexts);
    return 0;
}
