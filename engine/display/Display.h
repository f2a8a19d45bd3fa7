#pragma once

#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/display/Shapes.h"
#include "engine/display/Stage.h"
#include "engine/display/Text.h"
#include "engine/platform/Files.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Console;

// Loads pictures from files; the same file is decoded once while anyone shows it.
class PictureLoader {
public:
    // Without a decoder every picture is missing. Pictures under `artDir` are the app's own
    // art (the resource folder), the rest came from a box or the content server.
    PictureLoader(Console& console, PictureDecoder decode, std::filesystem::path artDir = {})
        : m_console(console)
        , m_decode(std::move(decode))
        , m_artDir(std::move(artDir))
    {
    }
    // A missing or unreadable file gives a `missing` picture (drawn as a placeholder) and a
    // console line, never a failure. A downloaded picture's is a warning; a picture of the
    // app's own art is a build fault: an "ERROR: " line, and onMissingArt hears of it.
    std::shared_ptr<const Picture> load(const std::filesystem::path& file);
    // The same for a file that may well not be there: null, and no console line, when it is not.
    std::shared_ptr<const Picture> loadIfPresent(const std::filesystem::path& file);
    // Forgets a file, so that the next load reads it again (a download replaced it).
    void forget(const std::filesystem::path& file);

    // Told the file of each picture of the app's own art that is missing (once per load).
    std::function<void(const std::string& file)> onMissingArt;

private:
    bool isArt(const std::filesystem::path& file) const;

    Console& m_console;
    PictureDecoder m_decode;
    std::filesystem::path m_artDir;
    std::map<std::string, std::weak_ptr<const Picture>> m_cache;
};

// Estimates text sizes from the font size alone; for tests without fonts.
class EstimatingMeasurer final : public TextMeasurer {
public:
    Size measure(const TextLayout& layout) const override;
};

// The display factory: content-area size, and constructors of display objects in a parent.
// Positions are content units; pictures are drawn at twice their content size, so a picture
// shown at its natural size takes half its pixel size. On a screen of more than two pixels a
// unit the app's pictures come from its sharper set where it has one ("a/b.png" from
// "a/b@4x.png", drawn at four times its content size), shown at the same sizes.
class Display {
public:
    static constexpr double pictureScale = 2;
    static constexpr double sharpPictureScale = 4;

    Display(Stage& stage, const TextMeasurer& measurer, PictureLoader& pictures, const Files& files);

    double contentWidth() const { return m_contentWidth; }
    double contentHeight() const { return m_contentHeight; }
    double centerX() const { return m_contentWidth / 2; }
    double centerY() const { return m_contentHeight / 2; }
    void setContentSize(double width, double height);
    // Content units per screen pixel (vertical); set by the shell when it knows the screen.
    double contentScale = 0.5;

    Stage& stage() { return m_stage; }
    const TextMeasurer& measurer() const { return *m_measurer; }
    void setMeasurer(const TextMeasurer& measurer) { m_measurer = &measurer; }
    PictureLoader& pictures() { return m_pictures; }
    const Files& files() const { return m_files; }
    // Name of the platform's default font.
    std::string systemFont = "Roboto-Regular";

    Group& newGroup(Group& parent);
    Container& newContainer(Group& parent, double width, double height);
    Rect& newRect(Group& parent, double x, double y, double width, double height);
    RoundedRect& newRoundedRect(Group& parent, double x, double y, double width, double height, double cornerRadius);
    Line& newLine(Group& parent, double x1, double y1, double x2, double y2);
    // A picture at its natural size, or at width × height.
    Image& newImage(Group& parent, const std::string& file, BaseDir base = BaseDir::resource);
    Image& newImageRect(Group& parent, const std::string& file, double width, double height, BaseDir base = BaseDir::resource);
    std::shared_ptr<ImageSheet> newImageSheet(const std::string& file, int frameWidth, int frameHeight, int frameCount);
    Sprite& newSprite(Group& parent, std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences);
    // A single-line text centred on (x, y).
    Text& newText(Group& parent, std::string text, double x, double y, std::string font, double fontSize);
    // A text wrapped to `width`; `height` 0 makes the box as high as its lines.
    Text& newMultilineText(Group& parent, std::string text, double x, double y, double width, double height, std::string font, double fontSize, TextAlign align = TextAlign::left);

private:
    struct Loaded {
        std::shared_ptr<const Picture> picture;
        double scale; // its pixels per content unit at its natural size
    };
    Loaded loadPicture(const std::string& file, BaseDir base);

    Stage& m_stage;
    const TextMeasurer* m_measurer;
    PictureLoader& m_pictures;
    const Files& m_files;
    double m_contentWidth = 320;
    double m_contentHeight = 480;
};

}
