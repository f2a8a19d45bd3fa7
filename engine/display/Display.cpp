/*
 * Builds the objects of the display tree and finds the pictures they show. Methods given a parent
 * construct the object as its child, so the parent owns it and the returned reference lasts only
 * as long as the child. Pictures go through loadPicture, which chooses between the normal and the
 * sharper file and asks the PictureLoader for it. The loader's cache holds weak references, so it
 * keeps no picture alive by itself.
 */
#include "engine/display/Display.h"

#include "engine/core/Console.h"

#include <cmath>

namespace engine {

std::shared_ptr<const Picture> PictureLoader::load(const std::filesystem::path& file)
{
    const std::string key = file.string();
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        // An entry can outlive its picture: once the last holder lets go, lock() gives null and
        // the file is decoded again.
        if (auto cached = it->second.lock())
            return cached;
    }
    std::shared_ptr<const Picture> picture = m_decode ? m_decode(key) : nullptr;
    if (!picture) {
        if (isArt(file)) {
            m_console.write("ERROR: picture of the app's own art missing: " + key);
            if (onMissingArt)
                onMissingArt(key);
        } else {
            m_console.write("WARNING: picture not found: " + key);
        }
        picture = std::make_shared<const Picture>(key);
    }
    // Placeholders are remembered too, so while one is still held, further loads of that file
    // return it without another console line.
    m_cache[key] = picture;
    return picture;
}

bool PictureLoader::isArt(const std::filesystem::path& file) const
{
    if (m_artDir.empty())
        return false;
    // Compares the paths as text, without touching the disk. With art in /app/res,
    // /app/res/a/b.png becomes a/b.png and counts as art, while /app/tmp/c.png becomes
    // ../tmp/c.png and does not.
    const std::filesystem::path inside = file.lexically_normal().lexically_relative(m_artDir.lexically_normal());
    return !inside.empty() && *inside.begin() != "..";
}

std::shared_ptr<const Picture> PictureLoader::loadIfPresent(const std::filesystem::path& file)
{
    if (auto it = m_cache.find(file.string()); it != m_cache.end()) {
        if (auto cached = it->second.lock())
            return cached;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return nullptr;
    return load(file);
}

// Objects already holding the old picture keep it. The path must be spelled as it was for the
// load, since the key is its plain string.
void PictureLoader::forget(const std::filesystem::path& file)
{
    m_cache.erase(file.string());
}

Size EstimatingMeasurer::measure(const TextLayout& layout) const
{
    // Counts characters, not bytes, so that Polish letters weigh the same as others.
    size_t characters = 0;
    for (unsigned char c : layout.text)
        characters += (c & 0xC0) != 0x80;
    const double charWidth = layout.fontSize * 0.5;
    const double lineHeight = layout.fontSize * 1.2;
    const double singleWidth = static_cast<double>(characters) * charWidth;
    if (layout.wrapWidth <= 0)
        return { singleWidth, lineHeight };
    // Ten characters at size 20 take 100 units; wrapped at 40 that is 2.5, so 3 lines, 72 high.
    // Empty text still gets one line.
    const double lines = std::max(1.0, std::ceil(singleWidth / layout.wrapWidth));
    return { layout.wrapWidth, lines * lineHeight };
}

Display::Display(Stage& stage, const TextMeasurer& measurer, PictureLoader& pictures, const Files& files)
    : m_stage(stage)
    , m_measurer(&measurer)
    , m_pictures(pictures)
    , m_files(files)
{
}

void Display::setContentSize(double width, double height)
{
    m_contentWidth = width;
    m_contentHeight = height;
}

Group& Display::newGroup(Group& parent)
{
    return parent.add<Group>();
}

Container& Display::newContainer(Group& parent, double width, double height)
{
    return parent.add<Container>(width, height);
}

Rect& Display::newRect(Group& parent, double x, double y, double width, double height)
{
    auto& rect = parent.add<Rect>(width, height);
    rect.x = x;
    rect.y = y;
    return rect;
}

RoundedRect& Display::newRoundedRect(Group& parent, double x, double y, double width, double height, double cornerRadius)
{
    auto& rect = parent.add<RoundedRect>(width, height, cornerRadius);
    rect.x = x;
    rect.y = y;
    return rect;
}

Line& Display::newLine(Group& parent, double x1, double y1, double x2, double y2)
{
    return parent.add<Line>(Point { x1, y1 }, Point { x2, y2 });
}

Display::Loaded Display::loadPicture(const std::string& file, BaseDir base)
{
    // A contentScale of 0.5 is exactly two pixels a unit and keeps the normal file; 0.25 is four
    // and tries the sharper one first. The small margin absorbs rounding in the division.
    if (base == BaseDir::resource && 1 / contentScale > pictureScale + 1e-9) {
        const size_t dot = file.rfind('.');
        const std::string sharper = dot == std::string::npos ? file + "@4x" : file.substr(0, dot) + "@4x" + file.substr(dot);
        if (auto picture = m_pictures.loadIfPresent(m_files.path(sharper, base)))
            return { std::move(picture), sharpPictureScale };
    }
    return { m_pictures.load(m_files.path(file, base)), pictureScale };
}

Image& Display::newImage(Group& parent, const std::string& file, BaseDir base)
{
    auto [picture, scale] = loadPicture(file, base);
    // The size is worked out before the picture is moved from. A 200-pixel picture at scale 2 and
    // its 400-pixel sharper twin at scale 4 both come out 100 units wide.
    const double w = picture->missing() ? 40 : picture->pixelWidth() / scale;
    const double h = picture->missing() ? 40 : picture->pixelHeight() / scale;
    return parent.add<Image>(std::move(picture), w, h);
}

Image& Display::newImageRect(Group& parent, const std::string& file, double width, double height, BaseDir base)
{
    return parent.add<Image>(loadPicture(file, base).picture, width, height);
}

std::shared_ptr<ImageSheet> Display::newImageSheet(const std::string& file, int frameWidth, int frameHeight, int frameCount)
{
    auto [picture, scale] = loadPicture(file, BaseDir::resource);
    auto sheet = std::make_shared<ImageSheet>();
    sheet->picture = std::move(picture);
    // Callers give frame sizes in pixels of the normal sheet. With the sharper file this scale is
    // 2, so a 64-pixel frame is cut as 128, and Sprite divides by the scale to get 64 back.
    sheet->scale = scale / pictureScale;
    sheet->frameWidth = static_cast<int>(std::lround(frameWidth * sheet->scale));
    sheet->frameHeight = static_cast<int>(std::lround(frameHeight * sheet->scale));
    sheet->frameCount = frameCount;
    return sheet;
}

Sprite& Display::newSprite(Group& parent, std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences)
{
    return parent.add<Sprite>(std::move(sheet), std::move(sequences));
}

Text& Display::newText(Group& parent, std::string text, double x, double y, std::string font, double fontSize)
{
    auto& t = parent.add<Text>(*m_measurer, TextLayout { std::move(text), std::move(font), fontSize, 0, TextAlign::left });
    t.x = x;
    t.y = y;
    return t;
}

Text& Display::newMultilineText(Group& parent, std::string text, double x, double y, double width, double height, std::string font, double fontSize, TextAlign align)
{
    // A wrap width of 0 would mean a single line, as in newText, so widths below 1 are raised to
    // 1.
    auto& t = parent.add<Text>(*m_measurer, TextLayout { std::move(text), std::move(font), fontSize, std::max(1.0, width), align }, height);
    t.x = x;
    t.y = y;
    return t;
}

}
