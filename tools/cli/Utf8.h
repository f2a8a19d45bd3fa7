#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::cli {

// The code point at the front of `text` and its length in bytes; nothing for bytes that are
// not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
inline std::optional<char32_t> decodeUtf8(std::string_view text, size_t& length)
{
    if (text.empty())
        return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    size_t count = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < count)
        return std::nullopt;
    for (size_t i = 1; i < count; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    length = count;
    return value;
}

// The number of characters of a UTF-8 text, as a terminal lays it out; a byte that is not
// UTF-8 counts as one.
inline size_t columnsOf(std::string_view text)
{
    size_t columns = 0;
    for (size_t at = 0; at < text.size(); ++columns) {
        size_t length = 1;
        at += decodeUtf8(text.substr(at), length) ? length : 1;
    }
    return columns;
}

// `text` as it may reach a terminal: every control character (C0, DEL and C1: ESC, BEL, NUL,
// the start of an OSC or CSI sequence) and every byte that is not UTF-8 becomes U+FFFD, one
// for one, so that a box's texts can neither drive the terminal nor move the columns.
inline std::string terminalSafe(std::string_view text)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string safe;
    safe.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        const std::optional<char32_t> code = decodeUtf8(text.substr(at), length);
        if (!code || *code < 0x20 || (*code >= 0x7F && *code <= 0x9F))
            safe += replacement;
        else
            safe += text.substr(at, length);
        at += code ? length : 1;
    }
    return safe;
}

}
