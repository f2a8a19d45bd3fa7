// Texts as they reach the screen: every pixel row of every glyph, and tall texts drawn from the
// rows in sight.

#include "RenderFixture.h"

#include "engine/display/Group.h"

#include <SDL2/SDL_ttf.h>

using namespace engine;

namespace {

struct TextPixelsTest : RenderFixture {
    Display& display() { return t->display(); }

    // Rows of the frame with any ink, and the ink in all (0 to 1 a pixel), black on white.
    struct Ink {
        int rows = 0;
        double amount = 0;
    };
    Ink frameInk() const
    {
        Ink ink;
        for (int y = 0; y < frame->h; ++y) {
            bool any = false;
            for (int x = 0; x < frame->w; ++x) {
                const Pixel p = pixel(x, y);
                any |= p.r < 255;
                ink.amount += (255 - p.r) / 255.0;
            }
            ink.rows += any;
        }
        return ink;
    }
    // The same of SDL_ttf's own surface for the line: what the text holds.
    static Ink lineInk(TTF_Font* face, const std::string& line)
    {
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, line.c_str(), { 0, 0, 0, 255 });
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
        Ink ink;
        for (int y = 0; y < argb->h; ++y) {
            bool any = false;
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
            for (int x = 0; x < argb->w; ++x) {
                any |= (row[x] >> 24) != 0;
                ink.amount += (row[x] >> 24) / 255.0;
            }
            ink.rows += any;
        }
        SDL_FreeSurface(argb);
        SDL_FreeSurface(glyphs);
        return ink;
    }
};

}

TEST_F(TextPixelsTest, EveryRowOfEveryGlyphIsDrawnInLinesWithTallCapitalsAndDescenders)
{
    // Ż, Ź, Ś, Ó rise above some faces' ascent and SDL_ttf then makes the line's surface taller
    // than the font's height; the tails of ą, ę, g and y are its last rows.
    for (const char* line : { "Żużel: przegląd tygodnia", "ŹRÓDŁA Ślęży gąbka", "Ćma nad Łodzią, ŃÓÉÅ jęk gry" }) {
        for (const char* family : { "Roboto-Regular", "Helvetica" }) {
            for (const double size : { 8.0, 12.0, 14.0, 20.0 }) {
                for (const bool wrapped : { false, true }) {
                    SCOPED_TRACE(std::string(line) + ", " + family + " " + std::to_string(size) + (wrapped ? ", wrapped" : ""));
                    Group& group = display().newGroup(t->stage());
                    Text& text = wrapped ? display().newMultilineText(group, line, 160, 200, 300, 0, family, size) : display().newText(group, line, 160, 200, family, size);
                    text.setFillColor(0, 0, 0);
                    draw();
                    const Ink drawn = frameInk();
                    const Ink expected = lineInk(t.fonts()->font(family, static_cast<int>(size * 2)), line);
                    EXPECT_EQ(drawn.rows, expected.rows);
                    EXPECT_NEAR(drawn.amount, expected.amount, expected.amount * 0.01);
                    group.removeSelf();
                }
            }
        }
    }
}

TEST_F(TextPixelsTest, ATallTextShowsEveryLineInSightWhereverItIsScrolledTo)
{
    // 200 lines, some 6,600 pixels: drawn from the rows in sight, in bands, whose edges must
    // neither drop nor double a line.
    std::string lines;
    for (int i = 1; i <= 200; ++i)
        lines += "Żużel gąbka " + std::to_string(i) + "\n";
    lines.pop_back();
    Text& text = display().newMultilineText(t->stage(), lines, 0, 0, 300, 0, "Roboto-Regular", 14);
    text.anchorX = text.anchorY = 0;
    text.setFillColor(0, 0, 0);
    const LaidOutText laid = t.fonts()->layOut(text.layout());
    ASSERT_EQ(laid.lines.size(), 200u);
    for (const int scrolled : { 0, 700, 1000, 2500, 3100, 5500 }) {
        SCOPED_TRACE(scrolled);
        text.y = -scrolled / 2.0;
        draw();
        int shown = 0, inSight = 0;
        for (int i = 0; i < 200; ++i) {
            // The middle rows of each line wholly on screen hold ink.
            const int top = i * laid.lineSkip - scrolled;
            if (top < 0 || top + laid.lineHeight > frame->h)
                continue;
            ++inSight;
            bool ink = false;
            for (int y = top + laid.lineHeight / 3; y < top + 2 * laid.lineHeight / 3 && !ink; ++y)
                for (int x = 0; x < 200 && !ink; ++x)
                    ink = pixel(x, y).r < 128;
            shown += ink;
        }
        EXPECT_GT(inSight, 25);
        EXPECT_EQ(shown, inSight);
    }
}
