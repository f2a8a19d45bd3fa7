#include "engine/render/Fonts.h"

#include "engine/display/Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

namespace engine {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Font files by lower-case file name. A file name found in two folders keeps the first path in
// sorted order, so that the choice never changes between runs.
std::map<std::string, std::filesystem::path> byFileName(std::vector<std::filesystem::path> files)
{
    std::sort(files.begin(), files.end());
    std::map<std::string, std::filesystem::path> found;
    for (auto& file : files) {
        const std::string name = lower(file.filename().string());
        if (endsWith(name, ".ttf") || endsWith(name, ".otf"))
            found.emplace(name, std::move(file));
    }
    return found;
}

// The font files in the folders where fonts are installed (the system's, the local and the
// user's), read once per process. Walking them takes under a millisecond, where
// fontconfig's own index costs several in reading its configuration: a name found here is never
// asked of fontconfig. Its default configuration lists these same folders, so a file name
// found here resolves to the path fontconfig's index would give.
const std::map<std::string, std::filesystem::path>& standardFonts()
{
    static const std::map<std::string, std::filesystem::path> index = [] {
        std::vector<std::filesystem::path> roots { "/usr/share/fonts", "/usr/local/share/fonts" };
        const char* home = std::getenv("HOME");
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        if (dataHome && *dataHome == '/')
            roots.emplace_back(std::filesystem::path(dataHome) / "fonts");
        else if (home && *home)
            roots.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
        if (home && *home)
            roots.emplace_back(std::filesystem::path(home) / ".fonts");
        std::vector<std::filesystem::path> files;
        for (auto& root : roots) {
            std::error_code error;
            std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::follow_directory_symlink | std::filesystem::directory_options::skip_permission_denied, error);
            for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                // Linked folders are followed, never round a loop.
                if (it.depth() >= 8)
                    it.disable_recursion_pending();
                if (it->is_regular_file(error))
                    files.push_back(it->path());
            }
        }
        return byFileName(std::move(files));
    }();
    return index;
}

// Every font file that fontconfig knows of (those its configuration adds to the folders above
// too), read once per process.
const std::map<std::string, std::filesystem::path>& installedFonts()
{
    static const std::map<std::string, std::filesystem::path> index = [] {
        std::vector<std::filesystem::path> files;
        // A configuration of its own, destroyed after: no fontconfig state outlives the lookup.
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* any = FcPatternCreate();
        FcObjectSet* fileOnly = FcObjectSetBuild(FC_FILE, nullptr);
        if (FcFontSet* fonts = config && any && fileOnly ? FcFontList(config, any, fileOnly) : nullptr) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                    files.emplace_back(reinterpret_cast<const char*>(file));
            }
            FcFontSetDestroy(fonts);
        }
        if (fileOnly)
            FcObjectSetDestroy(fileOnly);
        if (any)
            FcPatternDestroy(any);
        if (config)
            FcConfigDestroy(config);
        return byFileName(std::move(files));
    }();
    return index;
}

// Faces tried, in order, when a name has no file of its own.
std::vector<std::string> fallbacksFor(const std::string& fontName)
{
    const std::string name = lower(fontName);
    std::vector<std::string> files;
    if (name.find("bold") != std::string::npos || name.find("black") != std::string::npos)
        files.push_back("Roboto-Bold.ttf");
    else if (name.find("light") != std::string::npos || name.find("thin") != std::string::npos)
        files.push_back("Roboto-Light.ttf");
    for (const char* file : { "Roboto-Regular.ttf", "LiberationSans-Regular.ttf", "NimbusSans-Regular.otf", "DejaVuSans.ttf" })
        files.emplace_back(file);
    return files;
}

// Byte length of the UTF-8 character that starts at `text[i]`: its lead byte and the
// continuation bytes that the lead announces and that are there. Any other byte is one
// character of its own, as the font system reads it.
size_t characterLength(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t announced = lead >= 0xF0 && lead <= 0xF7 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC0 && lead <= 0xDF ? 1 : 0;
    size_t n = 1;
    while (n <= announced && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// The code point of the `n` bytes of UTF-8 at `text[i]` (a malformed one gives some code
// point, which the font shows as it can).
Uint32 codePointAt(std::string_view text, size_t i, size_t n)
{
    Uint32 code = static_cast<unsigned char>(text[i]);
    if (n > 1) {
        code &= 0x3Fu >> (n - 1);
        for (size_t k = 1; k < n; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    return code;
}

int textWidth(TTF_Font* font, std::string_view text)
{
    if (text.empty())
        return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, std::string(text).c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// A paragraph's characters with their advances, so that the width of any stretch is estimated
// without shaping it. SDL_ttf's own measure (kerning and rounding) differs by a little, and is
// asked once a line to be sure.
class Characters {
public:
    Characters(TTF_Font* font, std::string_view text)
        : m_text(text)
    {
        m_before.push_back(0);
        for (size_t i = 0; i < text.size();) {
            const size_t n = characterLength(text, i);
            int advance = 0;
            if (TTF_GlyphMetrics32(font, codePointAt(text, i, n), nullptr, nullptr, nullptr, nullptr, &advance) != 0)
                advance = 0;
            i += n;
            m_ends.push_back(i);
            m_before.push_back(m_before.back() + std::max(0, advance));
        }
    }
    size_t count() const { return m_ends.size(); }
    std::string_view stretch(size_t from, size_t to) const { return m_text.substr(start(from), start(to) - start(from)); }
    int estimate(size_t from, size_t to) const { return m_before[to] - m_before[from]; }
    bool isSpace(size_t i) const { return m_text[start(i)] == ' '; }

private:
    size_t start(size_t i) const { return i == 0 ? 0 : m_ends[i - 1]; }

    std::string_view m_text;
    std::vector<size_t> m_ends;
    std::vector<int> m_before;
};

// Of `ends` (ascending), the last that ends a stretch from `from` at most `maxWidth` wide as
// SDL_ttf measures it, and that width; nothing when even the first is wider. The estimate that
// chose the ends is mostly right or one end too kind, so the last two are tried first, then the
// rest halved (widths grow with the stretch): a few measures at most.
struct Fitting {
    size_t end = 0;
    int width = 0;
};
std::optional<Fitting> lastFitting(TTF_Font* font, const Characters& characters, size_t from, const std::vector<size_t>& ends, int maxWidth)
{
    auto fitting = [&](size_t i) -> std::optional<Fitting> {
        const int width = textWidth(font, characters.stretch(from, ends[i]));
        return width <= maxWidth ? std::optional(Fitting { ends[i], width }) : std::nullopt;
    };
    const size_t count = ends.size();
    std::optional<Fitting> found;
    for (size_t tried = 0; tried < std::min<size_t>(count, 2) && !found; ++tried)
        found = fitting(count - 1 - tried);
    if (found)
        return found;
    // ends[i] for i >= high are too wide; found is the last known to fit below low.
    for (size_t low = 0, high = count < 2 ? 0 : count - 2; low < high;) {
        const size_t middle = low + (high - low) / 2;
        if (auto fits = fitting(middle)) {
            found = fits;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return found;
}

// The furthest end in (from, to], at least from + 1, of a stretch at most `maxWidth` wide.
size_t fittingEnd(TTF_Font* font, const Characters& characters, size_t from, size_t to, int maxWidth)
{
    std::vector<size_t> ends;
    for (size_t end = from + 1; end <= to && (end == from + 1 || characters.estimate(from, end) <= maxWidth); ++end)
        ends.push_back(end);
    const auto fitting = lastFitting(font, characters, from, ends, maxWidth);
    return fitting ? fitting->end : from + 1;
}

// Greedy line filling: as many words as fit, spaces kept between the words of a line, the
// space at a break dropped; a word wider than the line is broken between characters, its last
// piece beginning the next line. Stops once `out` holds `maxLines` lines.
void wrapParagraph(TTF_Font* font, std::string_view paragraph, int maxWidth, size_t maxLines, std::vector<LaidOutText::Line>& out)
{
    const Characters characters(font, paragraph);
    const size_t count = characters.count();
    for (size_t from = 0; out.size() < maxLines;) {
        const size_t reach = std::min(count, from + FontLibrary::maxLineCharacters);
        // The ends of the words within reach, by estimate (an empty word counts).
        std::vector<size_t> wordEnds;
        for (size_t end = from; end <= reach && characters.estimate(from, end) <= maxWidth; ++end) {
            if (end == count || characters.isSpace(end))
                wordEnds.push_back(end);
        }
        std::optional<Fitting> line = lastFitting(font, characters, from, wordEnds, maxWidth);
        const bool atSpace = line && line->end < count;
        if (!line) {
            // Even the first word is too wide (or too long): a piece of it.
            size_t wordEnd = from;
            while (wordEnd < count && !characters.isSpace(wordEnd))
                ++wordEnd;
            const size_t end = fittingEnd(font, characters, from, std::min(wordEnd, reach), maxWidth);
            line = Fitting { end, textWidth(font, characters.stretch(from, end)) };
        }
        const size_t end = line->end;
        out.push_back({ std::string(characters.stretch(from, end)), line->width });
        if (end >= count && !atSpace)
            return;
        from = atSpace ? end + 1 : end;
    }
}

// How many pixel rows the line's glyphs rise above the font's ascent (the dot of Ż, the ring
// of Å in some faces): SDL_ttf's surface for the line starts that far above the ascent.
int riseAboveAscent(TTF_Font* font, std::string_view line)
{
    const int ascent = TTF_FontAscent(font);
    int top = ascent;
    for (size_t i = 0; i < line.size();) {
        const size_t n = characterLength(line, i);
        int maxy = 0;
        if (TTF_GlyphMetrics32(font, codePointAt(line, i, n), nullptr, nullptr, nullptr, &maxy, nullptr) == 0)
            top = std::max(top, maxy);
        i += n;
    }
    return top - ascent;
}

}

FontLibrary::FontLibrary(double pixelsPerUnit, std::vector<std::filesystem::path> searchDirs)
    : m_pixelsPerUnit(pixelsPerUnit)
    , m_searchDirs(std::move(searchDirs))
{
    m_ttfReady = TTF_Init() == 0;
    if (!m_ttfReady)
        std::cerr << "WARNING: font system unavailable: " << TTF_GetError() << "\n";
}

FontLibrary::~FontLibrary()
{
    for (auto& [key, font] : m_fonts) {
        if (font)
            TTF_CloseFont(font);
    }
    if (m_ttfReady)
        TTF_Quit();
}

const std::map<std::string, std::vector<std::string>>& FontLibrary::familyTable()
{
    // Helvetica is not packaged; Nimbus Sans and Liberation Sans share its metrics. Neither
    // has a light cut, so the light name takes the regular one, which keeps the widths.
    static const std::map<std::string, std::vector<std::string>> table {
        { "Roboto-Thin", { "Roboto-Thin.ttf" } },
        { "Roboto-Light", { "Roboto-Light.ttf" } },
        { "Roboto-Regular", { "Roboto-Regular.ttf" } },
        { "Roboto", { "Roboto-Regular.ttf" } },
        { "Roboto-Medium", { "Roboto-Medium.ttf" } },
        { "Roboto-Bold", { "Roboto-Bold.ttf" } },
        { "Roboto-Black", { "Roboto-Black.ttf" } },
        { "Roboto-Italic", { "Roboto-Italic.ttf" } },
        { "Roboto-LightItalic", { "Roboto-LightItalic.ttf" } },
        { "RobotoCondensed-Light", { "RobotoCondensed-Light.ttf" } },
        { "RobotoCondensed-Regular", { "RobotoCondensed-Regular.ttf" } },
        { "RobotoCondensed-Bold", { "RobotoCondensed-Bold.ttf" } },
        { "Helvetica", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "Helvetica-Light", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "Helvetica-Bold", { "NimbusSans-Bold.otf", "LiberationSans-Bold.ttf" } },
        { "Helvetica-Oblique", { "NimbusSans-Italic.otf", "LiberationSans-Italic.ttf" } },
        { "HelveticaNeue", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "HelveticaNeue-Light", { "NimbusSans-Regular.otf", "LiberationSans-Regular.ttf" } },
        { "HelveticaNeue-Bold", { "NimbusSans-Bold.otf", "LiberationSans-Bold.ttf" } },
        { "Arial", { "LiberationSans-Regular.ttf", "NimbusSans-Regular.otf" } },
        { "Arial-BoldMT", { "LiberationSans-Bold.ttf", "NimbusSans-Bold.otf" } },
    };
    return table;
}

std::optional<std::filesystem::path> FontLibrary::findFile(const std::string& fileName) const
{
    std::error_code error;
    for (auto& dir : m_searchDirs) {
        if (std::filesystem::is_regular_file(dir / fileName, error))
            return dir / fileName;
    }
    const std::string name = lower(std::filesystem::path(fileName).filename().string());
    if (auto it = standardFonts().find(name); it != standardFonts().end())
        return it->second;
    if (auto it = installedFonts().find(name); it != installedFonts().end())
        return it->second;
    return std::nullopt;
}

const FontLibrary::Resolved& FontLibrary::resolve(const std::string& fontName) const
{
    if (auto it = m_resolved.find(fontName); it != m_resolved.end())
        return it->second;

    Resolved resolved;
    std::vector<std::string> candidates;
    const std::string lowered = lower(fontName);
    if (endsWith(lowered, ".ttf") || endsWith(lowered, ".otf")) {
        candidates.push_back(fontName);
    } else if (auto it = familyTable().find(fontName); it != familyTable().end()) {
        candidates = it->second;
    } else {
        // A family name not in the table may still be an installed file's own name.
        candidates = { fontName + ".ttf", fontName + ".otf" };
    }
    for (auto& candidate : candidates) {
        if (auto file = findFile(candidate)) {
            resolved = { file, true };
            break;
        }
    }
    if (!resolved.file) {
        for (auto& fallback : fallbacksFor(fontName)) {
            if (auto file = findFile(fallback)) {
                resolved.file = file;
                break;
            }
        }
        if (!resolved.file && !installedFonts().empty())
            resolved.file = installedFonts().begin()->second;
        if (m_warned.insert(fontName).second) {
            const std::string line = "WARNING: font \"" + fontName + "\" not found, using " + (resolved.file ? resolved.file->filename().string() : std::string("no font at all"));
            if (log)
                log(line);
            else
                std::cerr << line << "\n";
        }
    }
    return m_resolved.emplace(fontName, std::move(resolved)).first->second;
}

std::optional<std::filesystem::path> FontLibrary::fileFor(const std::string& fontName) const
{
    return resolve(fontName).file;
}

bool FontLibrary::isKnown(const std::string& fontName) const
{
    return resolve(fontName).exact;
}

TTF_Font* FontLibrary::font(const std::string& fontName, int pixelSize) const
{
    if (!m_ttfReady)
        return nullptr;
    const auto& resolved = resolve(fontName);
    if (!resolved.file)
        return nullptr;
    pixelSize = std::clamp(pixelSize, 1, 2000);
    const auto key = std::make_pair(resolved.file->string(), pixelSize);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    // At 72 dpi a point is a pixel, so the size asked for is the em size in pixels.
    TTF_Font* opened = TTF_OpenFontDPI(key.first.c_str(), pixelSize, 72, 72);
    if (!opened && m_warned.insert(key.first).second) {
        const std::string line = "WARNING: font file " + key.first + " unreadable: " + TTF_GetError();
        if (log)
            log(line);
        else
            std::cerr << line << "\n";
    }
    if (opened)
        TTF_SetFontHinting(opened, TTF_HINTING_LIGHT);
    m_fonts.emplace(key, opened);
    return opened;
}

int FontLibrary::pixelSizeFor(double fontSize, double scale) const
{
    return std::max(1, static_cast<int>(std::lround(fontSize * m_pixelsPerUnit * scale)));
}

LaidOutText FontLibrary::layOut(const TextLayout& layout, double scale) const
{
    LaidOutText result;
    const int pixelSize = pixelSizeFor(layout.fontSize, scale);
    TTF_Font* face = font(layout.fontName, pixelSize);
    if (!face)
        return result;
    result.lineHeight = TTF_FontHeight(face);
    result.lineSkip = std::max(1, TTF_FontLineSkip(face));

    const bool wrapped = layout.wrapWidth > 0;
    const int maxWidth = wrapped ? static_cast<int>(std::clamp(std::floor(layout.wrapWidth * m_pixelsPerUnit * scale), 1.0, double(maxLinePixels))) : maxLinePixels;
    // Lines that start below a wrapped text's own box are never seen.
    size_t lineLimit = maxLines;
    if (wrapped && layout.boxHeight > 0) {
        const double boxRows = layout.boxHeight * m_pixelsPerUnit * scale;
        lineLimit = std::clamp(static_cast<size_t>(std::ceil(boxRows / result.lineSkip)), size_t(1), maxLines);
    }
    const LastLayout::Key key { layout.fontName, pixelSize, wrapped ? maxWidth : 0, lineLimit };
    if (m_lastLayout && m_lastLayout->key == key && m_lastLayout->text == layout.text)
        return m_lastLayout->lines;
    std::string_view text = layout.text;
    if (text.size() > maxTextBytes) {
        size_t cut = maxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut);
    }
    for (size_t start = 0; start <= text.size() && result.lines.size() < lineLimit;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        start = end + 1;
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.remove_suffix(1);
        if (wrapped) {
            wrapParagraph(face, paragraph, maxWidth, lineLimit, result.lines);
        } else {
            // What lies beyond the widest line there can be is never seen.
            const Characters characters(face, paragraph.substr(0, std::min(paragraph.size(), 4 * maxLineCharacters)));
            const size_t reach = std::min(characters.count(), maxLineCharacters);
            const std::string_view shown = characters.estimate(0, reach) <= maxLinePixels && textWidth(face, characters.stretch(0, reach)) <= maxLinePixels
                ? characters.stretch(0, reach)
                : characters.stretch(0, fittingEnd(face, characters, 0, reach, maxLinePixels));
            result.lines.push_back({ std::string(shown), textWidth(face, shown) });
        }
    }
    for (auto& line : result.lines)
        result.width = std::max(result.width, line.width);
    if (wrapped)
        result.width = maxWidth;
    m_lastLayout = LastLayout { key, layout.text, result };
    return result;
}

Size FontLibrary::measure(const TextLayout& layout) const
{
    const LaidOutText text = layOut(layout);
    if (text.lines.empty()) {
        // No font installed: the estimate keeps layouts usable.
        return EstimatingMeasurer().measure(layout);
    }
    const double width = layout.wrapWidth > 0 ? layout.wrapWidth : text.width / m_pixelsPerUnit;
    return { width, text.height() / m_pixelsPerUnit };
}

TextRaster FontLibrary::rasterise(const TextLayout& layout, double scale, Color color, TextRows rows) const
{
    const LaidOutText text = layOut(layout, scale);
    TTF_Font* face = font(layout.fontName, pixelSizeFor(layout.fontSize, scale));
    if (!face || text.lines.empty())
        return {};
    // The rows drawn: those asked for, within a line's height of the text (glyphs reach no
    // further above its first line or below its last), and no more than a raster holds.
    const int width = std::max(text.width, 1);
    const int firstRow = std::max(rows.first, -text.lineHeight);
    const int lastRow = std::min({ rows.last, text.height() + text.lineHeight, firstRow + maxRasterRows });
    if (lastRow <= firstRow)
        return {};
    const size_t coverageRows = static_cast<size_t>(lastRow - firstRow);
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * coverageRows, 0);
    int inkTop = lastRow, inkBottom = firstRow;
    const SDL_Color white { 255, 255, 255, 255 };
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const auto& line = text.lines[i];
        const int lineTop = static_cast<int>(i) * text.lineSkip;
        if (line.text.empty() || lineTop + 2 * text.lineHeight <= firstRow || lineTop - text.lineHeight >= lastRow)
            continue;
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, line.text.c_str(), white);
        if (!glyphs)
            continue;
        SDL_Surface* argb = glyphs->format->format == SDL_PIXELFORMAT_ARGB8888 ? glyphs : SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
        int x0 = 0;
        if (layout.align == TextAlign::center)
            x0 = (width - line.width) / 2;
        else if (layout.align == TextAlign::right)
            x0 = width - line.width;
        // The line's surface is taller than the font's height when its glyphs rise above the
        // ascent or fall below the descent: its baseline then lies lower in it.
        const int y0 = lineTop - std::clamp(riseAboveAscent(face, line.text), 0, std::max(0, glyphs->h - text.lineHeight));
        if (argb) {
            SDL_LockSurface(argb);
            // Lines may overlap by a pixel in fonts with a tight line skip: keep the larger cover.
            for (int y = std::max(0, firstRow - y0); y < argb->h && y0 + y < lastRow; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(argb->pitch));
                uint8_t* cells = coverage.data() + static_cast<size_t>(y0 + y - firstRow) * static_cast<size_t>(width);
                bool rowInk = false;
                for (int x = std::max(0, -x0); x < argb->w && x0 + x < width; ++x) {
                    const auto a = static_cast<uint8_t>(row[x] >> 24);
                    uint8_t& cell = cells[x0 + x];
                    cell = std::max(cell, a);
                    rowInk |= a != 0;
                }
                if (rowInk) {
                    inkTop = std::min(inkTop, y0 + y);
                    inkBottom = std::max(inkBottom, y0 + y + 1);
                }
            }
            SDL_UnlockSurface(argb);
            if (argb != glyphs)
                SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(glyphs);
    }
    if (inkBottom <= inkTop)
        return {};
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, inkBottom - inkTop, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return {};
    // The colour is baked in: drawing then needs no colour modulation, the fast blit.
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    const uint32_t rgb = (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
    const float opacity = std::clamp(color.a, 0.0f, 1.0f);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch));
        const uint8_t* cells = coverage.data() + static_cast<size_t>(inkTop + y - firstRow) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            row[x] = (static_cast<uint32_t>(cells[x] * opacity + 0.5f) << 24) | rgb;
    }
    SDL_UnlockSurface(surface);
    return { surface, inkTop };
}

}
