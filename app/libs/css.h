#pragma once

#include "app/libs/core/View.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// Up to four numbers 0 to 255: red, green, blue, alpha; missing components count as full.
using ColorList = std::vector<double>;

// A text style; the text factories fill in what is missing (system font, size 10, white).
struct TextStyle {
    std::optional<std::string> fontName;
    std::optional<double> fontSize;
    std::optional<ColorList> color;

    // A style from a dynamic value; anything that is not a record gives the empty style, and a
    // member of the wrong type counts as missing.
    static TextStyle fromValue(const Value& value);
};

// The text styles by key, with the font family of each role chosen for the operating system
// ("ios": Helvetica families; everything else: Roboto families).
class Css {
public:
    explicit Css(std::string_view whatOs);

    // The style under `key`, or null when there is none (the text factories' defaults then
    // apply): for keys made from data (an option sheet's rows).
    const TextStyle* find(std::string_view key) const;
    // The style under a key of the code's own; a key the table lacks is a bug of the caller and
    // throws std::out_of_range.
    TextStyle operator[](std::string_view key) const;

private:
    std::map<std::string, TextStyle, std::less<>> m_styles;
};

}
