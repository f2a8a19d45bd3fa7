/*
 * Paints small RGBA pictures in memory and encodes them as PNG bytes: channel logos, app tiles and
 * a promo. Each picture function creates a Picture, fills its background, draws text over it with
 * a built-in 5 by 7 font and returns png(). Painting overwrites pixels instead of blending, so the
 * background has to come first. Colours for logos and tiles are computed from the name, so the
 * same name and size give the same picture each time.
 */
#include "box-sim/Picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <zlib.h>

namespace boxsim {

namespace {

// Each row must have five characters, '#' for ink, since drawText reads seven rows of five without
// checking.
struct Glyph {
    char letter;
    const char* rows[7];
};

// This table also decides which characters survive drawableLetters. The blank glyph for the space
// is needed, or words would run together.
constexpr Glyph glyphs[] = {
    { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
    { 'B', { "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####." } },
    { 'C', { ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###." } },
    { 'D', { "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####." } },
    { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
    { 'F', { "#####", "#....", "#....", "####.", "#....", "#....", "#...." } },
    { 'G', { ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####" } },
    { 'H', { "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
    { 'I', { ".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###." } },
    { 'J', { "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.." } },
    { 'K', { "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#" } },
    { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
    { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
    { 'N', { "#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#" } },
    { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'P', { "####.", "#...#", "#...#", "####.", "#....", "#....", "#...." } },
    { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
    { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
    { 'S', { ".####", "#....", "#....", ".###.", "....#", "....#", "####." } },
    { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
    { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'V', { "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.." } },
    { 'W', { "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#." } },
    { 'X', { "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#" } },
    { 'Y', { "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.." } },
    { 'Z', { "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####" } },
    { '0', { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." } },
    { '1', { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." } },
    { '2', { ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####" } },
    { '3', { "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###." } },
    { '4', { "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#." } },
    { '5', { "#####", "#....", "####.", "....#", "....#", "#...#", ".###." } },
    { '6', { "..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###." } },
    { '7', { "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..." } },
    { '8', { ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###." } },
    { '9', { ".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.." } },
    { '+', { ".....", "..#..", "..#..", "#####", "..#..", "..#..", "....." } },
    { '&', { ".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#" } },
    { '-', { ".....", ".....", ".....", "#####", ".....", ".....", "....." } },
    { ' ', { ".....", ".....", ".....", ".....", ".....", ".....", "....." } },
};

// Null means the font lacks the character; drawableLetters uses that as its filter.
const Glyph* glyphFor(char letter)
{
    for (const Glyph& glyph : glyphs) {
        if (glyph.letter == letter)
            return &glyph;
    }
    return nullptr;
}

// The letters the font can draw: capitals, with Polish letters folded to their base letters.
std::string drawableLetters(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const char upper = static_cast<char>(std::toupper(byte));
            if (glyphFor(upper))
                out += upper;
            continue;
        }
        // Only two-byte UTF-8 sequences are decoded. Lead bytes of longer ones and stray
        // continuation bytes fail this test one at a time, so such characters vanish from the
        // text, as does a sequence cut off at the end.
        if ((byte & 0xE0) != 0xC0 || i + 1 >= text.size())
            continue;
        // Joins five bits of the first byte and six of the second, and steps past the second. For
        // "ł", bytes C5 82, that is 5 * 64 + 2 = 0x142, drawn as L.
        const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
        switch (code) {
        case 0x104:
        case 0x105: out += 'A'; break;
        case 0x106:
        case 0x107: out += 'C'; break;
        case 0x118:
        case 0x119: out += 'E'; break;
        case 0x141:
        case 0x142: out += 'L'; break;
        case 0x143:
        case 0x144: out += 'N'; break;
        case 0xD3:
        case 0xF3: out += 'O'; break;
        case 0x15A:
        case 0x15B: out += 'S'; break;
        case 0x179:
        case 0x17A:
        case 0x17B:
        case 0x17C: out += 'Z'; break;
        default: break;
        }
    }
    return out;
}

// Appends one PNG chunk: length, four-letter type, data, checksum, with the numbers in big-endian
// order.
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    const auto put32 = [&out](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xFF);
    };
    // The length counts the data alone, while the checksum below also covers the four type bytes.
    put32(static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    // Taken only after both appends, because growing the string may move its buffer.
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    put32(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(4 + data.size()))));
}

Colour mix(Colour a, Colour b, double t)
{
    const auto lerp = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return { lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a) };
}

} // namespace

// Pixels are stored row by row, four bytes each, and start fully transparent, which is what leaves
// the surroundings of a logo's plate clear.
Picture::Picture(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_pixels(static_cast<size_t>(width) * height * 4, 0) {}

// Clips to the picture, so callers may pass rectangles that lie partly or wholly outside; an empty
// or negative size paints nothing. The alpha is stored as given, not blended.
void Picture::fillRect(int x, int y, int width, int height, Colour colour)
{
    for (int row = std::max(0, y); row < std::min(m_height, y + height); ++row) {
        for (int column = std::max(0, x); column < std::min(m_width, x + width); ++column) {
            uint8_t* pixel = &m_pixels[(static_cast<size_t>(row) * m_width + column) * 4];
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = colour.a;
        }
    }
}

void Picture::fillRoundedRect(int x, int y, int width, int height, int radius, Colour colour)
{
    for (int row = 0; row < height; ++row) {
        // Inset of this row at the rounded corners.
        int inset = 0;
        const int fromEdge = std::min(row, height - 1 - row);
        if (fromEdge < radius) {
            // Measured from the centre of the pixel row, hence the half. With radius 10 the
            // outermost row has dy = 9.5 and an inset of 10 - 3.12, rounded to 7; ten rows further
            // in the side is straight.
            const double dy = radius - fromEdge - 0.5;
            inset = static_cast<int>(std::lround(radius - std::sqrt(std::max(0.0, radius * radius - dy * dy))));
        }
        fillRect(x + inset, y + row, width - 2 * inset, 1, colour);
    }
}

void Picture::verticalGradient(Colour top, Colour bottom)
{
    for (int row = 0; row < m_height; ++row) {
        // The first row gets exactly the top colour and the last exactly the bottom one. A picture
        // one row high would otherwise divide zero by zero.
        fillRect(0, row, m_width, 1, mix(top, bottom, m_height > 1 ? row / double(m_height - 1) : 0));
    }
}

int Picture::fittingScale(std::string_view text, int width, int height)
{
    // Counts letters that will be drawn, not bytes. At least one is assumed, which keeps the
    // divisor below positive for text with nothing drawable.
    const int letters = std::max<int>(1, static_cast<int>(drawableLetters(text).size()));
    // A letter takes five columns and a gap of one, with no gap after the last. "Kino" in 108 by
    // 40 gives min(108 / 23, 40 / 7) = 4. The result is never below 1, so a very long text can
    // still be wider than asked.
    return std::max(1, std::min(width / (letters * 6 - 1), height / 7));
}

void Picture::drawText(std::string_view text, int centreX, int centreY, int scale, Colour colour)
{
    const std::string letters = drawableLetters(text);
    if (letters.empty())
        return;
    // Must use the same letter width as fittingScale. "KINO" at scale 4 is 92 pixels wide, so
    // centred on 60 it starts at 14.
    const int width = (static_cast<int>(letters.size()) * 6 - 1) * scale;
    int x = centreX - width / 2;
    const int y = centreY - 7 * scale / 2;
    for (char letter : letters) {
        // Cannot be null, since drawableLetters keeps only characters that have a glyph.
        const Glyph* glyph = glyphFor(letter);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (glyph->rows[row][column] == '#')
                    fillRect(x + column * scale, y + row * scale, scale, scale, colour);
            }
        }
        x += 6 * scale;
    }
}

std::string Picture::png() const
{
    std::string raw;
    raw.reserve(static_cast<size_t>(m_height) * (m_width * 4 + 1));
    for (int row = 0; row < m_height; ++row) {
        raw += '\0'; // filter type: none
        raw.append(reinterpret_cast<const char*>(&m_pixels[static_cast<size_t>(row) * m_width * 4]),
            static_cast<size_t>(m_width) * 4);
    }
    // compressBound gives the worst case for the buffer; compress2 then replaces packedSize with
    // the size really used, and the resize cuts off the rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
        static_cast<uLong>(raw.size()), Z_BEST_SPEED);
    packed.resize(packedSize);

    std::string header;
    for (uint32_t value : { static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height) }) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((value >> shift) & 0xFF);
    }
    // The explicit length matters: without it the string would end at the first zero byte, after
    // two of the five.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    // PNG requires this order: the header first, the end chunk last.
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", "");
    return out;
}

Colour colourFor(std::string_view name)
{
    uint32_t hash = 2166136261u;
    // Works on bytes and wraps around at 32 bits, so names that differ only in case usually get
    // different colours.
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // A hue in degrees divided into six sectors of 60. For 90 degrees, hue is 1.5 and x is 0.275,
    // so the second sector gives red 0.275 and green 0.55; adding m = 0.145 makes the colour 107,
    // 177, 37.
    const double hue = (hash % 360) / 60.0;
    const double chroma = 0.55, lightness = 0.42;
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    // With these constants each channel lies between 0.145 and 0.695, so the colour is neither
    // near black nor near white, and white letters stand out on it.
    const double m = lightness - chroma / 2;
    const auto channel = [m](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255)); };
    return { channel(r), channel(g), channel(b), 255 };
}

std::string logoPicture(std::string_view channelName)
{
    // For the black guide background: white letters on a coloured plate, transparent around it.
    constexpr Colour white { 255, 255, 255, 255 };
    Picture picture(120, 60);
    picture.fillRoundedRect(0, 4, 120, 52, 10, colourFor(channelName));
    const int scale = Picture::fittingScale(channelName, 108, 40);
    const size_t middle = channelName.size() / 2;
    // The nearest spaces at or before the middle byte and at or after it. The choice below takes
    // the closer one, the left on a tie, and tests for npos before subtracting.
    const size_t left = channelName.rfind(' ', middle), right = channelName.find(' ', middle);
    const size_t space = left == std::string_view::npos ? right
        : right == std::string_view::npos               ? left
        : middle - left <= right - middle               ? left
                                                        : right;
    // Scale 2 fits up to nine letters in 108 pixels. Longer names are split, unless they have no
    // space to split at.
    if (scale >= 2 || space == std::string_view::npos) {
        picture.drawText(channelName, 60, 30, scale, white);
        return picture.png();
    }
    // A long name of several words reads better on two lines.
    const std::string_view first = channelName.substr(0, space), second = channelName.substr(space + 1);
    // Both lines share the smaller scale so that their letters match. "Sport Live" would be scale
    // 1 on one line but gets 2 on two lines, centred at rows 21 and 39 with four rows between
    // them.
    const int lineScale = std::min(Picture::fittingScale(first, 108, 20), Picture::fittingScale(second, 108, 20));
    const int lineHeight = 7 * lineScale + 2 * lineScale;
    picture.drawText(first, 60, 30 - lineHeight / 2, lineScale, white);
    picture.drawText(second, 60, 30 + lineHeight / 2, lineScale, white);
    return picture.png();
}

std::string tilePicture(std::string_view appName, int width, int height)
{
    const Colour colour = colourFor(appName);
    Picture picture(width, height);
    // Darkens towards the bottom, where 55 percent of the colour remains.
    picture.verticalGradient(colour, mix(colour, { 0, 0, 0, 255 }, 0.45));
    // Leaves 12 pixels free on each side and keeps the letters within a third of the height, as
    // long as scale 1 fits.
    picture.drawText(appName, width / 2, height / 2, Picture::fittingScale(appName, width - 24, height / 3),
        { 255, 255, 255, 255 });
    return picture.png();
}

std::string promoPicture(std::string_view title)
{
    Picture picture(400, 640);
    picture.verticalGradient({ 230, 60, 40, 255 }, { 120, 20, 90, 255 });
    picture.fillRoundedRect(30, 420, 340, 90, 20, { 255, 255, 255, 255 });
    picture.drawText(title, 200, 200, Picture::fittingScale(title, 360, 80), { 255, 255, 255, 255 });
    // Centred on the white plate, which spans rows 420 to 509; at scale 6 the word is 210 by 42
    // pixels and fits inside it.
    picture.drawText("ZOBACZ", 200, 465, 6, { 200, 30, 60, 255 });
    return picture.png();
}

} // namespace boxsim
