#include "engine/render/Fonts.h"

#include "engine/display/Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>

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

// Every font file that fontconfig knows of (the system's, the user's and those its own
// configuration adds), by lower-case file name, read once per process. A file name found in two
// folders keeps the first path in sorted order, so that the choice never changes between runs.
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
        std::sort(files.begin(), files.end());
        std::map<std::string, std::filesystem::path> found;
        for (auto& file : files) {
            const std::string name = lower(file.filename().string());
            if (endsWith(name, ".ttf") || endsWith(name, ".otf"))
                found.emplace(name, file);
        }
        return found;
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

// Byte length of the UTF-8 character that starts at `text[i]`.
size_t characterLength(std::string_view text, size_t i)
{
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

int textWidth(TTF_Font* font, const std::string& text)
{
    if (text.empty())
        return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// Splits `word` into pieces no wider than `maxWidth` (at least one character each).
std::vector<std::string> breakWord(TTF_Font* font, const std::string& word, int maxWidth)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < word.size();) {
        const size_t n = characterLength(word, i);
        std::string candidate = piece + word.substr(i, n);
        if (!piece.empty() && textWidth(font, candidate) > maxWidth) {
            pieces.push_back(piece);
            piece = word.substr(i, n);
        } else {
            piece = std::move(candidate);
        }
        i += n;
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// Greedy line filling: as many words as fit, spaces kept between words of a line.
void wrapParagraph(TTF_Font* font, const std::string& paragraph, int maxWidth, std::vector<LaidOutText::Line>& out)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= paragraph.size()) {
        const size_t end = paragraph.find(' ', start);
        words.push_back(paragraph.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string line;
    bool lineHasWord = false;
    auto flush = [&] {
        out.push_back({ line, textWidth(font, line) });
        line.clear();
        lineHasWord = false;
    };
    for (auto& word : words) {
        if (lineHasWord) {
            std::string candidate = line + " " + word;
            if (textWidth(font, candidate) <= maxWidth) {
                line = std::move(candidate);
                continue;
            }
            flush();
        }
        lineHasWord = true;
        if (textWidth(font, word) <= maxWidth) {
            line = word;
            continue;
        }
        // A word wider than the line gets lines of its own, broken between characters.
        auto pieces = breakWord(font, word, maxWidth);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            line = pieces[i];
            flush();
        }
        line = pieces.empty() ? std::string() : pieces.back();
        lineHasWord = true;
    }
    flush();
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
    auto& index = installedFonts();
    if (auto it = index.find(lower(std::filesystem::path(fileName).filename().string())); it != index.end())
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
    TTF_Font* face = font(layout.fontName, pixelSizeFor(layout.fontSize, scale));
    if (!face)
        return result;
    result.lineHeight = TTF_FontHeight(face);
    result.lineSkip = std::max(1, TTF_FontLineSkip(face));

    const bool wrapped = layout.wrapWidth > 0;
    const int maxWidth = wrapped ? std::max(1, static_cast<int>(std::floor(layout.wrapWidth * m_pixelsPerUnit * scale))) : 0;
    size_t start = 0;
    while (start <= layout.text.size()) {
        const size_t end = layout.text.find('\n', start);
        std::string paragraph = layout.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        if (wrapped) {
            wrapParagraph(face, paragraph, maxWidth, result.lines);
        } else {
            const int w = textWidth(face, paragraph);
            result.lines.push_back({ std::move(paragraph), w });
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (auto& line : result.lines)
        result.width = std::max(result.width, line.width);
    if (wrapped)
        result.width = maxWidth;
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

SDL_Surface* FontLibrary::rasterise(const TextLayout& layout, double scale, Color color) const
{
    const LaidOutText text = layOut(layout, scale);
    TTF_Font* face = font(layout.fontName, pixelSizeFor(layout.fontSize, scale));
    if (!face || text.lines.empty())
        return nullptr;
    const int width = std::max(text.width, 1);
    const int height = std::max(text.height(), 1);
    bool anyInk = false;
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const SDL_Color white { 255, 255, 255, 255 };
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const auto& line = text.lines[i];
        if (line.text.empty())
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
        const int y0 = static_cast<int>(i) * text.lineSkip;
        if (argb) {
            SDL_LockSurface(argb);
            // Lines may overlap by a pixel in fonts with a tight line skip: keep the larger cover.
            for (int y = 0; y < argb->h && y0 + y < height; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < argb->w; ++x) {
                    const int tx = x0 + x;
                    if (tx < 0 || tx >= width)
                        continue;
                    const auto a = static_cast<uint8_t>(row[x] >> 24);
                    auto& cell = coverage[static_cast<size_t>(y0 + y) * static_cast<size_t>(width) + static_cast<size_t>(tx)];
                    cell = std::max(cell, a);
                    anyInk |= a != 0;
                }
            }
            SDL_UnlockSurface(argb);
            if (argb != glyphs)
                SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(glyphs);
    }
    if (!anyInk)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    // The colour is baked in: drawing then needs no colour modulation, the fast blit.
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    const uint32_t rgb = (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
    const float opacity = std::clamp(color.a, 0.0f, 1.0f);
    SDL_LockSurface(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            const auto a = static_cast<uint32_t>(coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] * opacity + 0.5f);
            row[x] = (a << 24) | rgb;
        }
    }
    SDL_UnlockSurface(surface);
    return surface;
}

}
