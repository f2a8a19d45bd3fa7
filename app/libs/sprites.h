#pragma once

#include "engine/display/Picture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {
class Display;
class Group;
class Sprite;
}

namespace kalvo {

// The image sheets of the multi-state buttons and their still-frame sequences. A sequence
// name is a button name, "_" and a state number ("epg_1"), and shows one frame. A sheet's
// frames are those its art draws (art/<folder>/<sheet>/NN-<name>.svg), in frame order.
class Sprites {
public:
    using Sheet = std::shared_ptr<const engine::ImageSheet>;
    using Sequences = std::vector<engine::SpriteSequence>;
    using Entry = std::variant<Sheet, Sequences>;

    // Loads every sheet; the sheets keep their pictures for the life of the app.
    explicit Sprites(engine::Display& display);

    // The sheet or sequence list stored under `key`, or null for a key it does not hold. The
    // same object on every call.
    const Entry* returnSprite(std::string_view key) const;
    // Typed forms of the same: null / empty for an unknown key.
    Sheet sheet(std::string_view key) const;
    const Sequences& sequences(std::string_view key) const;

    // A sprite of sheet `sheetKey` with the sequences `sequencesKey`, showing `sequence`. An
    // unknown sheet key or sequence name is a bug of the caller and throws std::invalid_argument,
    // as does show() with a sequence name that the sprite's sheet lacks.
    engine::Sprite& newSprite(engine::Group& parent, std::string_view sheetKey, std::string_view sequencesKey, const std::string& sequence) const;
    static void show(engine::Sprite& sprite, const std::string& sequence);

private:
    engine::Display& m_display;
    std::map<std::string, Entry, std::less<>> m_entries;
};

}
