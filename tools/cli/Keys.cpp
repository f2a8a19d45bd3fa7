#include "tools/cli/Keys.h"

#include "tools/cli/Utf8.h"

#include <algorithm>
#include <array>

namespace kalvo::cli {

namespace {

constexpr std::array<std::string_view, 36> vocabulary {
    "ok", "up", "down", "left", "right",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "delete", "KEY_SPACE",
    "play_pause", "prev", "next", "stop", "rec",
    "channel_up", "channel_down", "guide",
    "volume_up", "volume_down", "on_off", "mute", "menu", "fullscreen",
    "red", "green", "yellow", "blue", "back",
};

// Code points that belong to the character before them rather than standing alone.
bool joinsPrevious(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) // combining marks
        || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) // variation selectors
        || (c >= 0x1F3FB && c <= 0x1F3FF) // skin tones
        || c == 0x200D; // zero-width joiner
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}

std::span<const std::string_view> keyVocabulary()
{
    return vocabulary;
}

bool isKnownKey(std::string_view key)
{
    return std::find(vocabulary.begin(), vocabulary.end(), key) != vocabulary.end();
}

std::string keyVocabularyText()
{
    std::string text;
    for (std::string_view key : vocabulary) {
        if (!text.empty())
            text += ' ';
        text += key;
    }
    return text;
}

TypedKeys keysForText(std::string_view text)
{
    TypedKeys typed;
    bool joinNext = false; // the last code point was a zero-width joiner
    size_t character = 0;
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        const std::optional<char32_t> c = decodeUtf8(text.substr(at), length);
        if (!c) {
            typed.keys.clear();
            typed.error = "the text is not valid UTF-8 (byte " + std::to_string(at + 1) + ")";
            return typed;
        }
        if (isControl(*c)) {
            typed.keys.clear();
            typed.error = "character " + std::to_string(character + 1) + " of the text is a control character, which has no key (the return key is the key \"ok\")";
            return typed;
        }
        const std::string_view bytes = text.substr(at, length);
        // A mark after a space has nothing to sit on: it goes as a key of its own.
        if (!typed.keys.empty() && typed.keys.back() != "KEY_SPACE" && (joinNext || joinsPrevious(*c))) {
            typed.keys.back() += bytes;
        } else {
            typed.keys.emplace_back(*c == U' ' ? std::string_view("KEY_SPACE") : bytes);
            ++character;
        }
        joinNext = *c == 0x200D;
        at += length;
    }
    return typed;
}

}
