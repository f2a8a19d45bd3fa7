#pragma once

#include "engine/display/DisplayObject.h"

#include <string>

namespace engine {

enum class TextAlign { left, center, right };

// What a text needs laid out: a single line when wrapWidth is 0, else lines wrapped to it.
struct TextLayout {
    std::string text;
    std::string fontName;
    double fontSize = 10;
    double wrapWidth = 0;
    TextAlign align = TextAlign::left;
    // A wrapped text's box height (0: as high as its lines): the lines below it are never seen.
    double boxHeight = 0;
};

// Measures texts in content units; the engine's font system implements it.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual Size measure(const TextLayout& layout) const = 0;
};

// Single-line or wrapped UTF-8 text in a named font, coloured by `fill`. A wrapped text is
// `wrapWidth` wide and `boxHeight` high (0: as high as its lines); lines are aligned by `align`.
class Text : public DisplayObject {
public:
    Text(const TextMeasurer& measurer, TextLayout layout, double boxHeight = 0);

    const std::string& text() const { return m_layout.text; }
    const std::string& fontName() const { return m_layout.fontName; }
    double fontSize() const { return m_layout.fontSize; }
    double wrapWidth() const { return m_layout.wrapWidth; }
    double boxHeight() const { return m_layout.boxHeight; }
    TextAlign align() const { return m_layout.align; }
    bool isMultiline() const { return m_layout.wrapWidth > 0; }
    const TextLayout& layout() const { return m_layout; }

    void setText(std::string text);
    void setFont(std::string fontName, double fontSize);
    void setAlign(TextAlign align) { m_layout.align = align; }

    // Size of the text's box in content units.
    double width() const;
    double height() const;
    Bounds localBounds() const override { return anchoredBox(width(), height(), anchorX, anchorY); }

private:
    const Size& measured() const;

    const TextMeasurer& m_measurer;
    TextLayout m_layout;
    mutable Size m_size;
    mutable bool m_measured = false;
};

}
