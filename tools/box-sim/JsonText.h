#pragma once
// Writing JSON text directly, for the one reply that must be fast: programme ranges, which the
// app pulls by the thousand.

#include <string>
#include <string_view>

namespace boxsim {

// Appends text as a JSON string, quotes included. The text is taken to be UTF-8.
inline void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0; // start of the run of characters that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(text.substr(plain, i - plain));
        if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += '\\';
            out += text[i];
        }
        plain = i + 1;
    }
    out.append(text.substr(plain));
    out += '"';
}

} // namespace boxsim
