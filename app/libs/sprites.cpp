#include "app/libs/sprites.h"

#include "engine/display/Display.h"

#include <stdexcept>
#include <utility>

namespace kalvo {

namespace {

Sprites::Sequences stills(std::initializer_list<std::pair<const char*, int>> frames)
{
    Sprites::Sequences sequences;
    for (auto& [name, frame] : frames)
        sequences.push_back({ .name = name, .start = frame, .count = 1, .time = 100, .loopCount = 1 });
    return sequences;
}

}

Sprites::Sprites(engine::Display& display)
    : m_display(display)
{
    struct SheetSpec {
        const char* key;
        const char* file;
        int width, height, frames;
    };
    for (auto& s : std::initializer_list<SheetSpec> {
             { "menuSheet", "art/menu/mainMenuSheet_v2.png", 120, 100, 10 },
             { "remoteSubmenuSheet", "art/menu/remoteSubmenuSheet.png", 120, 60, 8 },
             { "remoteHelpMenuSheet", "art/menu/remoteHelpMenuSheet.png", 120, 60, 8 },
             { "bottomButtonsSheet", "art/menu/bottomButtonsSheet_v2.png", 100, 80, 8 },
             { "auditionButtonsSheet", "art/channels/auditionButtonsSheet.png", 160, 102, 8 },
         })
        m_entries.emplace(s.key, Sheet(display.newImageSheet(s.file, s.width, s.height, s.frames)));

    m_entries.emplace("menuSequence", stills({ { "remote_0", 1 }, { "remote_1", 2 }, { "epg_0", 3 }, { "epg_1", 4 }, { "list_0", 5 }, { "list_1", 6 }, { "apps_0", 7 }, { "apps_1", 8 }, { "options_0", 9 }, { "options_1", 10 } }));
    m_entries.emplace("remoteSubmenuSequence", stills({ { "tv_0", 1 }, { "tv_1", 2 }, { "multi_0", 3 }, { "multi_1", 4 }, { "rec_0", 5 }, { "rec_1", 6 }, { "abc_0", 7 }, { "abc_1", 8 } }));
    m_entries.emplace("remoteHelpMenuSequence", stills({ { "on_off_0", 1 }, { "on_off_1", 2 }, { "mute_0", 3 }, { "mute_1", 4 }, { "fullscreen_0", 5 }, { "fullscreen_1", 6 }, { "menu_0", 7 }, { "menu_1", 8 } }));
    m_entries.emplace("bottomButtonsSequence", stills({ { "red_0", 1 }, { "red_1", 2 }, { "green_0", 3 }, { "green_1", 4 }, { "yellow_0", 5 }, { "yellow_1", 6 }, { "blue_0", 7 }, { "blue_1", 8 } }));
    m_entries.emplace("auditionButtonsSequence", stills({ { "info_0", 1 }, { "info_1", 2 }, { "rec_0", 3 }, { "rec_1", 4 }, { "rec_2", 5 }, { "remind_0", 6 }, { "remind_1", 7 }, { "remind_2", 8 } }));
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
    const Sheet* sheet = std::get_if<Sheet>(entry);
    return sheet ? *sheet : nullptr;
}

const Sprites::Sequences& Sprites::sequences(std::string_view key) const
{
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
    sprite.setSequence(sequence);
    return sprite;
}

}
