/*
 * Builds one image sheet and one list of single-frame stills per button picture, and hands out
 * sprites made from them. The constructor fills a single map in which sheets and still lists sit
 * side by side under different keys. The typed getters narrow an entry to the kind asked for, and
 * newSprite joins a sheet with a list and picks the first still through show.
 */
#include "app/libs/sprites.h"

#include "engine/display/Display.h"

#include <stdexcept>
#include <utility>

namespace kalvo {

namespace {

// Every frame of every sheet in frame order: the sheet's picture and the still that shows it.
struct Frame {
    const char* sheetFile;
    const char* name;
};
// Row order matters: stillsOf numbers a sheet's frames by their position among its rows, so moving
// a row renumbers stills.
constexpr Frame sheetFrames[] = {
#include "app/libs/sheetFrames.inc"
};

// The sheet's stills, one frame each, numbered from 1 in frame order.
Sprites::Sequences stillsOf(std::string_view sheetFile)
{
    Sprites::Sequences sequences;
    for (const Frame& frame : sheetFrames) {
        // Compares the text, not the pointers, as one side is a string_view. The start is taken
        // from the list's size before the push, so the third match gets start 3.
        if (frame.sheetFile == sheetFile)
            sequences.push_back({ .name = frame.name, .start = static_cast<int>(sequences.size()) + 1, .count = 1, .time = 100, .loopCount = 1 });
    }
    if (sequences.empty())
        throw std::logic_error("the art draws no frames for the image sheet " + std::string(sheetFile));
    return sequences;
}

}

Sprites::Sprites(engine::Display& display)
    : m_display(display)
{
    // Frame sizes in pixels; each sheet's frames and the names of its stills are its art's.
    struct SheetSpec {
        const char* key;
        const char* file;
        int width, height;
        const char* sequencesKey;
    };
    for (auto& s : std::initializer_list<SheetSpec> {
             { "menuSheet", "art/menu/mainMenuSheet_v2.png", 120, 100, "menuSequence" },
             { "remoteSubmenuSheet", "art/menu/remoteSubmenuSheet.png", 120, 60, "remoteSubmenuSequence" },
             { "remoteHelpMenuSheet", "art/menu/remoteHelpMenuSheet.png", 120, 60, "remoteHelpMenuSequence" },
             { "bottomButtonsSheet", "art/menu/bottomButtonsSheet_v2.png", 100, 80, "bottomButtonsSequence" },
             { "auditionButtonsSheet", "art/channels/auditionButtonsSheet.png", 160, 102, "auditionButtonsSequence" },
         }) {
        // Made before the sheet, which needs their number as its frame count; the list may be
        // moved into the map after that count is read.
        Sequences stills = stillsOf(s.file);
        m_entries.emplace(s.key, Sheet(display.newImageSheet(s.file, s.width, s.height, static_cast<int>(stills.size()))));
        m_entries.emplace(s.sequencesKey, std::move(stills));
    }
}

const Sprites::Entry* Sprites::returnSprite(std::string_view key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

Sprites::Sheet Sprites::sheet(std::string_view key) const
{
    const Entry* entry = returnSprite(key);
    if (!entry)
        return nullptr;
    // A key that holds a still list gives null here, just like an unknown key.
    const Sheet* sheet = std::get_if<Sheet>(entry);
    return sheet ? *sheet : nullptr;
}

const Sprites::Sequences& Sprites::sequences(std::string_view key) const
{
    // Static, so the returned reference stays valid after the call.
    static const Sequences none;
    const Entry* entry = returnSprite(key);
    if (!entry)
        return none;
    const Sequences* sequences = std::get_if<Sequences>(entry);
    return sequences ? *sequences : none;
}

engine::Sprite& Sprites::newSprite(engine::Group& parent, std::string_view sheetKey, std::string_view sequencesKey, const std::string& sequence) const
{
    Sheet frames = sheet(sheetKey);
    if (!frames)
        throw std::invalid_argument("no image sheet under the key " + std::string(sheetKey));
    auto& sprite = m_display.newSprite(parent, std::move(frames), sequences(sequencesKey));
    show(sprite, sequence);
    return sprite;
}

void Sprites::show(engine::Sprite& sprite, const std::string& sequence)
{
    if (!sprite.setSequence(sequence))
        throw std::invalid_argument("no still named " + sequence + " on the sprite's sheet");
}

}
