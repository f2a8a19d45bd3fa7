// What a text the box may send costs to lay out and to draw, beside the budget of a frame
// (16.7 ms): a programme description of ordinary length, and the longest texts a day reply
// can hold (1.5 million characters, 500,000, a title of 10,000 on one line), laid out as the
// details page does (wrapped to 288 units at two pixels a unit) and drawn a window of rows at
// a time as the renderer asks. Prints the time of each step and the size of what is drawn.
#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace engine;

namespace {

std::string repeated(std::string_view piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}

int main()
{
    FontLibrary fonts { 2 };
    struct Case {
        const char* what;
        std::string text;
        double wrapWidth;
    };
    const std::string sentence = "Żużel: przegląd tygodnia, Źródła Ślęży i gąbka w Łodzi. ";
    const Case cases[] = {
        { "description, 1,500 characters", repeated(sentence, 1500), 288 },
        { "description, 500,000 characters", repeated(sentence, 500'000), 288 },
        { "description, 1.5 million characters", repeated(sentence, 1'500'000), 288 },
        { "title, 10,000 characters, wrapped", repeated(sentence, 10'000), 288 },
        { "title, 10,000 characters, one line", repeated(sentence, 10'000), 0 },
        { "1.5 million characters, no space", repeated("ż", 1'500'000), 288 },
        { "one letter, 200,000 accents", "a" + repeated("\u0301", 400'000), 288 },
    };
    std::printf("%-40s %10s %10s %12s %16s\n", "text", "lay out", "lines", "draw rows", "drawn (pixels)");
    for (const Case& c : cases) {
        const TextLayout layout { c.text, "Roboto-Light", 13, c.wrapWidth, TextAlign::left };
        auto start = std::chrono::steady_clock::now();
        const LaidOutText laid = fonts.layOut(layout);
        const double layOutMs = msSince(start);
        start = std::chrono::steady_clock::now();
        const TextRaster raster = fonts.rasterise(layout, 1, {}, { 0, 2048 });
        const double drawMs = msSince(start);
        std::printf("%-40s %7.2f ms %10zu %9.2f ms %8d x %5d\n", c.what, layOutMs, laid.lines.size(), drawMs, raster.surface ? raster.surface->w : 0,
            raster.surface ? raster.surface->h : 0);
        if (raster.surface)
            SDL_FreeSurface(raster.surface);
        fonts.layOut({ "x", "Roboto-Light", 13 }); // so that the next case lays out afresh
    }
    return 0;
}
