// Lays out and draws arbitrary bytes as a text, as the box's titles and descriptions are: any
// UTF-8 (or none), in any of the app's faces, at any size, wrap width, box height, scale and
// window of rows. The first bytes choose those, the rest is the text. Whatever they are: no
// crash, no sanitizer report, and the lines and the raster stay within the font system's bounds.

#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads the next byte of the choices (0 when they run out).
struct Choices {
    const uint8_t* data;
    size_t size;
    uint8_t next()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static engine::FontLibrary fonts { 2 };
    static const char* const faces[] = { "Roboto-Light", "Roboto-Regular", "Roboto-Bold", "RobotoCondensed-Bold", "Helvetica", "Helvetica-Bold", "NoSuchFont" };
    Choices choices { data, size };
    engine::TextLayout layout;
    // A few sizes and scales: each size the font system opens stays open.
    static const double sizes[] = { 1, 6, 10, 13, 16, 20, 32, 64 };
    static const double scales[] = { 0.5, 1, 2 };
    layout.fontName = faces[choices.next() % std::size(faces)];
    layout.fontSize = sizes[choices.next() % std::size(sizes)];
    const uint8_t wrap = choices.next();
    layout.wrapWidth = wrap < 64 ? 0 : (wrap - 63) * (wrap - 63) / 16.0; // a single line, or 1/16 to 2400 units
    layout.boxHeight = choices.next() < 128 ? 0 : choices.next() * 4.0;
    layout.align = static_cast<engine::TextAlign>(choices.next() % 3);
    const double scale = scales[choices.next() % std::size(scales)];
    const int first = (static_cast<int>(choices.next()) - 64) * 64;
    // Mostly windows of rows, as the renderer asks for tall texts; now and then every row.
    const engine::TextRows rows = choices.next() < 16 ? engine::TextRows {} : engine::TextRows { first, first + 64 * (1 + choices.next() % 8) };
    layout.text.assign(reinterpret_cast<const char*>(choices.data), choices.size);

    const engine::LaidOutText laid = fonts.layOut(layout, scale);
    check(laid.lines.size() <= engine::FontLibrary::maxLines);
    for (const auto& line : laid.lines) {
        // Lead bytes, and bytes that are not where a continuation belongs, count at most one
        // character each.
        const auto characters = static_cast<size_t>(std::count_if(line.text.begin(), line.text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        check(characters <= engine::FontLibrary::maxLineCharacters);
        // A line is never wider than the widest there can be, but for one character alone.
        check(line.width >= 0 && (line.width <= engine::FontLibrary::maxLinePixels || line.text.size() <= 4));
    }
    (void)fonts.measure(layout);
    const engine::TextRaster raster = fonts.rasterise(layout, scale, { 0.2f, 0.4f, 0.6f, 0.8f }, rows);
    if (raster.surface) {
        check(raster.surface->w >= 1 && raster.surface->w <= engine::FontLibrary::maxLinePixels);
        check(raster.surface->h >= 1 && raster.surface->h <= engine::FontLibrary::maxRasterRows);
        check(raster.top >= rows.first && raster.top + raster.surface->h <= rows.last);
        check(raster.top >= -laid.lineHeight && raster.top + raster.surface->h <= laid.height() + laid.lineHeight);
        SDL_FreeSurface(raster.surface);
    }
    return 0;
}
