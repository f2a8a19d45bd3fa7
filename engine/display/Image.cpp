/*
 * Picks which frame of an image sheet a sprite shows, starting with the first sequence if there is
 * one.
 */
#include "engine/display/Image.h"

#include <algorithm>

namespace engine {

Sprite::Sprite(std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences)
    : DisplayObject(ObjectKind::Sprite)
    , m_sheet(std::move(sheet))
    , m_sequences(std::move(sequences))
{
    if (!m_sequences.empty()) {
        m_sequence = m_sequences.front().name;
        m_frame = m_sequences.front().start;
    }
}

bool Sprite::setSequence(const std::string& name)
{
    auto it = std::find_if(m_sequences.begin(), m_sequences.end(), [&](auto& s) { return s.name == name; });
    if (it == m_sequences.end())
        return false;
    m_sequence = name;
    setFrame(it->start);
    return true;
}

void Sprite::setFrame(int n)
{
    // Frames count from 1. The inner max keeps the range valid for a sheet with no frames, which
    // then gives frame 1.
    m_frame = std::clamp(n, 1, std::max(1, m_sheet->frameCount));
}

}
