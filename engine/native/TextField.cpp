/*
 * Edits the text at its end only and tells the userInput listener about each change. An edit saves
 * the old text first, changes m_text, then sends both versions; submitting sends the current text
 * as both.
 */
#include "engine/native/Native.h"

namespace engine {

namespace {

// Characters (not bytes) of a UTF-8 text.
int characterCount(const std::string& text)
{
    int n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped: "é" is C3 A9 and counts as 1.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

}

void TextField::report(TextInputEvent::Phase phase)
{
    TextInputEvent event;
    event.phase = phase;
    event.text = m_text;
    event.oldText = m_text;
    event.startPosition = characterCount(m_text);
    event.target = this;
    // The listener may replace itself or remove the field.
    if (auto listener = userInput)
        listener(event);
}

void TextField::insertText(const std::string& inserted)
{
    if (inserted.empty())
        return;
    TextInputEvent event;
    event.phase = TextInputEvent::Phase::editing;
    event.oldText = m_text;
    event.startPosition = characterCount(m_text);
    m_text += inserted;
    event.text = m_text;
    event.newCharacters = inserted;
    event.target = this;
    if (auto listener = userInput)
        listener(event);
}

void TextField::deleteBackward()
{
    TextInputEvent event;
    event.phase = TextInputEvent::Phase::editing;
    event.oldText = m_text;
    if (!m_text.empty()) {
        // Steps back to the character's lead byte: in "aé" (61 C3 A9) cut goes from 2 to 1,
        // leaving "a".
        size_t cut = m_text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(m_text[cut]) & 0xC0) == 0x80)
            --cut;
        m_text.erase(cut);
        event.numDeleted = 1;
    }
    // Counted after the cut; an empty field still sends its event.
    event.startPosition = characterCount(m_text);
    event.text = m_text;
    event.target = this;
    if (auto listener = userInput)
        listener(event);
}

void TextField::submit()
{
    report(TextInputEvent::Phase::submitted);
}

}
