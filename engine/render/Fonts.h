#pragma once

#include "engine/display/Text.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace engine {

// A text broken into lines, in pixels at one pixel size.
struct LaidOutText {
    struct Line {
        std::string text;
        int width = 0;
    };
    std::vector<Line> lines;
    int width = 0;      // the widest line, or the wrap width of a wrapped text
    int lineHeight = 0; // font height of one line
    int lineSkip = 0;   // distance between the tops of two lines
    int height() const { return lines.empty() ? 0 : lineHeight + lineSkip * (static_cast<int>(lines.size()) - 1); }
};

// Rows of a text's pixels, counted from the top of its first line: [first, last). Every row
// by default.
struct TextRows {
    int first = std::numeric_limits<int>::min();
    int last = std::numeric_limits<int>::max();
    bool operator==(const TextRows&) const = default;
};

// A text's glyphs on transparency; the surface's first row is the text's row `top` (negative
// for glyphs that rise above the first line, as Ż and Å do in some faces).
struct TextRaster {
    SDL_Surface* surface = nullptr; // the caller's; null when nothing is to be drawn
    int top = 0;
};

// The font system: resolves the family names the app uses ("Roboto-Light", "Helvetica-Bold"
// ...) to font files, measures texts in content units and rasterises them.
//
//  - Texts are measured and drawn at their real pixel size, fontSize × pixelsPerUnit, so that
//    what the layout measures is exactly what the screen shows.
//  - A name that resolves to no installed file falls back to another face (one console line
//    per name); with no font at all, sizes are estimated and nothing is drawn. Never fails.
//  - Texts are UTF-8; lines break at spaces, at "\n", and inside a word too long for its line.
//  - Whatever a text holds (the box sends titles and descriptions of any length), laying it
//    out and drawing it costs a bounded amount: only its first maxTextBytes are laid out, into
//    at most maxLines lines (a wrapped text in a box of its own stops at the box), each of at
//    most maxLineCharacters characters and maxLinePixels pixels; what lies beyond is not
//    shown. A raster covers only the rows asked for, at most maxRasterRows of them.
class FontLibrary final : public TextMeasurer {
public:
    static constexpr size_t maxTextBytes = 8 * 1024;
    static constexpr size_t maxLines = 400;
    static constexpr size_t maxLineCharacters = 512;
    static constexpr int maxLinePixels = 4096;
    static constexpr int maxRasterRows = 4096;

    // `searchDirs` are tried for fonts given by file name; then the font folders; then every
    // font fontconfig knows.
    explicit FontLibrary(double pixelsPerUnit = 2, std::vector<std::filesystem::path> searchDirs = {});
    ~FontLibrary() override;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Screen pixels per content unit; set once the content area is known.
    void setPixelsPerUnit(double pixelsPerUnit) { m_pixelsPerUnit = pixelsPerUnit; }
    double pixelsPerUnit() const { return m_pixelsPerUnit; }
    // Where the fallback notices go (default: standard error).
    std::function<void(std::string_view)> log;

    Size measure(const TextLayout& layout) const override;

    // The font file that a family name stands for here, after fallback; nothing when no font is
    // installed at all.
    std::optional<std::filesystem::path> fileFor(const std::string& fontName) const;
    // Whether the name resolves to its own face, not to a fallback.
    bool isKnown(const std::string& fontName) const;

    // Lines of a text at `scale` × its natural pixel size (1: as measured).
    LaidOutText layOut(const TextLayout& layout, double scale = 1) const;
    // The glyphs of `rows` of the text in `color` (its opacity included) on transparency
    // (ARGB8888), lines aligned, each glyph whole on its line's baseline; cut to the rows that
    // hold ink. No surface for an empty text, rows without ink, or without fonts.
    TextRaster rasterise(const TextLayout& layout, double scale = 1, Color color = {}, TextRows rows = {}) const;
    // The face of `fontName` at a pixel size; null without fonts.
    TTF_Font* font(const std::string& fontName, int pixelSize) const;

    // Candidate files of the names the app uses, best first, for diagnostics and tests.
    static const std::map<std::string, std::vector<std::string>>& familyTable();

private:
    struct Resolved {
        std::optional<std::filesystem::path> file;
        bool exact = false;
    };
    const Resolved& resolve(const std::string& fontName) const;
    std::optional<std::filesystem::path> findFile(const std::string& fileName) const;
    int pixelSizeFor(double fontSize, double scale) const;

    double m_pixelsPerUnit;
    std::vector<std::filesystem::path> m_searchDirs;
    mutable std::map<std::string, Resolved> m_resolved;
    mutable std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
    mutable std::set<std::string> m_warned;
    bool m_ttfReady = false;
    // The last text laid out: measuring a text and drawing it at its own size lay it out alike.
    struct LastLayout {
        struct Key {
            std::string fontName;
            int pixelSize = 0;
            int wrapWidth = 0; // pixels; 0 for a single line
            size_t lineLimit = 0;
            bool operator==(const Key&) const = default;
        };
        Key key;
        std::string text;
        LaidOutText lines;
    };
    mutable std::optional<LastLayout> m_lastLayout;
};

}
