/*
 * Keeps a text's measured size in a cache: a new string or font only marks it stale, and the next
 * size query that needs it measures again.
 */
#include "engine/display/Text.h"

namespace engine {

Text::Text(const TextMeasurer& measurer, TextLayout layout, double boxHeight)
    : DisplayObject(ObjectKind::Text)
    , m_measurer(measurer)
    , m_layout(std::move(layout))
{
    // The constructor argument wins over a boxHeight already set in the layout.
    m_layout.boxHeight = boxHeight;
}

void Text::setText(std::string text)
{
    if (text == m_layout.text)
        return;
    m_layout.text = std::move(text);
    m_measured = false;
}

void Text::setFont(std::string fontName, double fontSize)
{
    m_layout.fontName = std::move(fontName);
    m_layout.fontSize = fontSize;
    m_measured = false;
}

const Size& Text::measured() const
{
    if (!m_measured) {
        m_size = m_measurer.measure(m_layout);
        m_measured = true;
    }
    return m_size;
}

double Text::width() const
{
    // A wrapped text reports its full wrap width, however short its lines, without measuring.
    return isMultiline() ? m_layout.wrapWidth : measured().width;
}

double Text::height() const
{
    if (isMultiline() && m_layout.boxHeight > 0)
        return m_layout.boxHeight;
    return measured().height;
}

}
