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

    // The text under `key`, or std::nullopt when the catalogue has no such key: for keys made
    // from data (an option's name).
    std::optional<std::string_view> find(std::string_view key) const;
    // The text under a key of the code's own; a key the catalogue lacks is a bug of the caller
    // and throws std::out_of_range, as a misspelt style or sprite does.
    std::string_view operator[](std::string_view key) const;
    size_t size() const { return m_texts.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_texts;
};

}
