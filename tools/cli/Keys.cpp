#include "tools/cli/Keys.h"

#include "tools/cli/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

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

std::string lowered(std::string_view word)
{
    std::string text(word);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowered(a) == lowered(b);
}

// Edits between two words, a swap of neighbours counting as one ("dwon" is one from "down").
size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({ d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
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

std::optional<std::string_view> knownKey(std::string_view word)
{
    for (std::string_view key : vocabulary) {
        if (sameLetters(key, word))
            return key;
    }
    return std::nullopt;
}

std::vector<std::string_view> nearestKeys(std::string_view word)
{
    std::vector<std::pair<size_t, std::string_view>> near;
    // No key is near a word twice as long as the longest key.
    if (word.size() > 24)
        return {};
    const std::string typed = lowered(word);
    for (std::string_view key : vocabulary) {
        const std::string name = lowered(key);
        const size_t distance = editDistance(typed, name);
        // A third of a word may be wrong before it stops looking like the key, but not all of
        // it: "x" is no misspelt "0".
        if (distance < name.size() && distance <= std::max<size_t>(1, name.size() / 3))
            near.emplace_back(distance, key);
        else if (typed.size() >= 2 && name.starts_with(typed))
            near.emplace_back(name.size() - typed.size(), key);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> keys;
    for (size_t i = 0; i < near.size() && i < 3; ++i)
        keys.push_back(near[i].second);
    return keys;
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
