/*
 * Checks the font library against the fonts installed on the machine, from a font's name to the
 * drawn pixels. A name is first resolved to a file, with a fallback and a log line when there is
 * none; the text is then measured, broken into lines and drawn from that face. Two units are in
 * play: sizes, wrap widths and measured results are in content units, while the widths of laid-out
 * lines and the raster are in pixels. The fixture's density of 2 links them, so a wrap width of
 * 150 allows lines of 300 pixels.
 */
#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct FontsTest : ::testing::Test {
    // Declared before the library, whose log callback writes here, so that it outlives the
    // library.
    std::vector<std::string> lines;
    FontLibrary fonts { 2 };
    FontsTest()
    {
        // The line arrives as a view and is copied into a string, since the view need not stay
        // valid after the call. The callback is set only once the library exists, so anything
        // logged during construction is not captured.
        fonts.log = [this](std::string_view line) { lines.emplace_back(line); };
    }
    // A `wrap` of 0 means no wrapping: the text then breaks only at its newlines.
    Size measure(const std::string& text, const std::string& font, double size, double wrap = 0)
    {
        return fonts.measure({ text, font, size, wrap, TextAlign::left });
    }
};

}

TEST_F(FontsTest, TheAppsFamiliesResolveToTheirOwnFiles)
{
    // Any file in a name's list is accepted, because which Helvetica substitute is installed
    // differs between machines. Helvetica-Light shares the regular files of Helvetica.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        { "Roboto-Light", { "Roboto-Light.ttf" } },
        { "Roboto-Regular", { "Roboto-Regular.ttf" } },
        { "Roboto-Bold", { "Roboto-Bold.ttf" } },
        { "RobotoCondensed-Regular", { "RobotoCondensed-Regular.ttf" } },
        { "RobotoCondensed-Bold", { "RobotoCondensed-Bold.ttf" } },
        { "Helvetica", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "Helvetica-Light", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "Helvetica-Bold", { "NimbusSans-Bold.otf", "LiberationSans-Bold.ttf" } },
    };
    for (auto& [name, files] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fonts.isKnown(name));
        auto file = fonts.fileFor(name);
        // ASSERT, because `file` is dereferenced on the next line.
        ASSERT_TRUE(file);
        EXPECT_NE(std::find(files.begin(), files.end(), file->filename().string()), files.end()) << *file;
        // Every face the app uses has the Polish letters.
        TTF_Font* face = fonts.font(name, 20);
        ASSERT_NE(face, nullptr);
        // Code points, not bytes: the nine Polish lower-case letters and the capitals Ł and Ż.
        for (Uint32 letter : { 0x105u, 0x107u, 0x119u, 0x142u, 0x144u, 0xF3u, 0x15Bu, 0x17Au, 0x17Cu, 0x141u, 0x17Bu })
            EXPECT_TRUE(TTF_GlyphIsProvided32(face, letter)) << std::hex << letter;
    }
    // None of these names may go through the fallback, which would leave a line here.
    EXPECT_TRUE(lines.empty());
}

TEST_F(FontsTest, AMissingFontFallsBackWithOneConsoleLine)
{
    EXPECT_FALSE(fonts.isKnown("NoSuchFont-Bold"));
    // An unknown name still yields a file, and the "-Bold" in it is respected: the fallback is the
    // bold Roboto.
    auto file = fonts.fileFor("NoSuchFont-Bold");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename(), "Roboto-Bold.ttf");
    const Size a = measure("Kalvo", "NoSuchFont-Bold", 16);
    const Size b = measure("Kalvo", "NoSuchFont-Bold", 16);
    EXPECT_GT(a.width, 0);
    EXPECT_DOUBLE_EQ(a.width, b.width);
    // The name has been looked up and measured twice by now, yet it is reported once. The count is
    // taken before the next missing font is tried, which may log a line of its own.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("NoSuchFont-Bold"), std::string::npos);
    EXPECT_NE(lines[0].find("Roboto-Bold.ttf"), std::string::npos);
    // A font file that cannot be read is no crash either.
    EXPECT_GT(measure("Kalvo", "missing-file.ttf", 16).width, 0);
}

TEST_F(FontsTest, SizesAreInContentUnitsWhateverThePixelDensity)
{
    // At 2 pixels per unit the face is 28 pixels high, at 4 it is 56. Glyphs are fitted to whole
    // pixels differently at each size, so the results agree only within a small tolerance.
    const Size atTwo = measure("Dźwięki aplikacji", "Roboto-Light", 14);
    fonts.setPixelsPerUnit(4);
    const Size atFour = measure("Dźwięki aplikacji", "Roboto-Light", 14);
    EXPECT_NEAR(atTwo.width, atFour.width, 1.5);
    EXPECT_NEAR(atTwo.height, atFour.height, 1);
    EXPECT_GT(atTwo.height, 14);
    EXPECT_LT(atTwo.height, 14 * 1.5);
    // Light, regular and bold differ in width, as they should.
    EXPECT_LT(measure("Kalvo Player", "Roboto-Light", 14).width, measure("Kalvo Player", "Roboto-Bold", 14).width);
}

TEST_F(FontsTest, WrappedTextBreaksAtSpacesNewlinesAndInsideLongWords)
{
    const double line = measure("x", "Roboto-Regular", 12).height;
    const Size one = measure("Kalvo", "Roboto-Regular", 12, 200);
    // A wrapped text is as wide as its box, not as its longest line.
    EXPECT_DOUBLE_EQ(one.width, 200);
    EXPECT_NEAR(one.height, line, 0.01);

    auto laid = fonts.layOut({ "Menu > Ustawienia > Informacje i diagnostyka > Diagnostyka Kalvo Player", "Roboto-Light", 16, 150, TextAlign::left });
    ASSERT_GE(laid.lines.size(), 3u);
    for (auto& l : laid.lines) {
        // 150 units at 2 pixels per unit.
        EXPECT_LE(l.width, 300) << l.text;
        // The space at which a line breaks does not open the next line, where it would look like
        // an indent.
        EXPECT_FALSE(l.text.starts_with(" ")) << l.text;
    }
    // The empty line between the two newlines counts: a, b, nothing, c.
    EXPECT_EQ(fonts.layOut({ "a\nb\n\nc", "Roboto-Regular", 12, 100, TextAlign::left }).lines.size(), 4u);
    EXPECT_EQ(fonts.layOut({ "a\nb", "Roboto-Regular", 12, 0, TextAlign::left }).lines.size(), 2u);

    // A word wider than the line is broken between characters, never between UTF-8 bytes.
    auto broken = fonts.layOut({ "żółćżółćżółćżółćżółćżółćżółć", "Roboto-Regular", 12, 40, TextAlign::left });
    ASSERT_GT(broken.lines.size(), 1u);
    std::string joined;
    for (auto& l : broken.lines) {
        EXPECT_LE(l.width, 80);
        EXPECT_FALSE(l.text.empty());
        joined += l.text;
    }
    // Joined again, the pieces give the whole word: nothing is lost or doubled, and no hyphen is
    // added at the breaks.
    EXPECT_EQ(joined, "żółćżółćżółćżółćżółćżółćżółć");
}

TEST_F(FontsTest, WhateverItsLengthATextLaysOutIntoBoundedLinesAndABoundedRaster)
{
    // Appends whole pieces until at least `bytes` bytes are reached, so a UTF-8 character is never
    // cut. The count is in bytes: an accent takes two, so 400,000 bytes make 200,000 accents.
    auto repeated = [](std::string_view piece, size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += piece;
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        double wrapWidth;
    };
    const Case cases[] = {
        { "a description of 1.5 million characters", repeated("Żużel: przegląd tygodnia, Źródła Ślęży. ", 1'500'000), 288 },
        { "a title of 10,000 characters on one line", repeated("Łódź ", 10'000), 0 },
        { "1.5 million characters without a space", repeated("ż", 1'500'000), 288 },
        { "500,000 line breaks", repeated("\n", 500'000), 288 },
        { "one letter under 200,000 accents", "a" + repeated("\u0301", 400'000), 288 },
        { "1.5 million spaces", repeated(" ", 1'500'000), 288 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLayout layout { c.text, "Roboto-Light", 13, c.wrapWidth, TextAlign::left };
        const LaidOutText laid = fonts.layOut(layout);
        ASSERT_FALSE(laid.lines.empty());
        // A cap on the lines, whatever the text holds: 500,000 line breaks must not become 500,000
        // lines. What lies beyond the cap is left out.
        EXPECT_LE(laid.lines.size(), 400u);
        EXPECT_EQ(c.text.substr(0, laid.lines[0].text.size()), laid.lines[0].text); // it begins where the text does
        for (const auto& line : laid.lines) {
            EXPECT_LE(line.width, 4096);
            // Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10.
            // The limit is needed besides the width: accents piled on one letter can add
            // characters without making the line wider.
            EXPECT_LE(std::count_if(line.text.begin(), line.text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }), 512);
        }
        // Drawn only in the rows asked for, never wider than the widest line there can be.
        for (const TextRows rows : { TextRows { 0, 2048 }, TextRows { 4096, 6144 } }) {
            // The rows are pixel rows of the whole text. At about 33 pixels a line, the second
            // range starts near the 125th line, so it reaches into the long texts and lies past
            // the end of the short ones, for which there may be no surface.
            const TextRaster raster = fonts.rasterise(layout, 1, {}, rows);
            if (!raster.surface)
                continue;
            // `top` is the raster's first row within the whole text, so top plus height must stay
            // inside the range asked for.
            EXPECT_GE(raster.top, rows.first);
            EXPECT_LE(raster.top + raster.surface->h, rows.last);
            EXPECT_LE(raster.surface->w, 4096);
            SDL_FreeSurface(raster.surface);
        }
    }
    // A wrapped text in a box of its own stops at the box: four lines of 16.5 units in 60.
    const LaidOutText boxed = fonts.layOut({ repeated("Źródła Ślęży ", 5000), "Roboto-Light", 13, 288, TextAlign::left, 60 });
    // Three lines end at 49.5, so the fourth starts inside the box and is kept although it would
    // run to 66; a fifth would start below it.
    EXPECT_EQ(boxed.lines.size(), 4u);
}
