#pragma once

#include "engine/display/DisplayObject.h"
#include "engine/display/Picture.h"

#include <memory>
#include <vector>

namespace engine {

// A picture drawn at width × height content units (scaled smoothly), tinted by `fill`.
class Image : public DisplayObject {
public:
    Image(std::shared_ptr<const Picture> picture, double width, double height)
        : DisplayObject(ObjectKind::Image)
        , width(width)
        , height(height)
        , m_picture(std::move(picture))
    {
    }
    double width;
    double height;
    const Picture& picture() const { return *m_picture; }
    const std::shared_ptr<const Picture>& sharedPicture() const { return m_picture; }
    Bounds localBounds() const override { return anchoredBox(width, height, anchorX, anchorY); }

private:
    std::shared_ptr<const Picture> m_picture;
};

// One frame of an image sheet at a time, chosen by sequence name. Its size is the frame size
// (of a sheet at two pixels a unit); screens scale it (the sheets' frames are drawn at half size).
class Sprite : public DisplayObject {
public:
    Sprite(std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences);

    // Shows the first frame of the named sequence; an unknown name keeps the current frame and
    // returns false.
    bool setSequence(const std::string& name);
    // Still-frame sequences need no playing; kept for the familiar call order.
    void play() { m_playing = true; }
    void pause() { m_playing = false; }
    void setFrame(int n);

    const std::string& sequence() const { return m_sequence; }
    int frame() const { return m_frame; }
    const ImageSheet& sheet() const { return *m_sheet; }
    double width() const { return m_sheet->frameWidth / m_sheet->scale; }
    double height() const { return m_sheet->frameHeight / m_sheet->scale; }
    Bounds localBounds() const override { return anchoredBox(width(), height(), anchorX, anchorY); }

private:
    std::shared_ptr<const ImageSheet> m_sheet;
    std::vector<SpriteSequence> m_sequences;
    std::string m_sequence;
    int m_frame = 1;
    bool m_playing = false;
};

}
