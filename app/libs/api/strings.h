#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

// The text catalogue: every Polish text that screens and the option sheet look up by key.
class Strings {
public:
    Strings();

    // The text under `key`, or std::nullopt when the catalogue has no such key.
    std::optional<std::string_view> find(std::string_view key) const;
    // The text under `key`; an unknown key gives the empty text.
    std::string_view operator[](std::string_view key) const { return find(key).value_or(std::string_view {}); }
    size_t size() const { return m_texts.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_texts;
};

}
