#pragma once

#include "app/libs/css.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::settings {

// The looks of one row of the option sheet: its background, its text and its border.
struct OptionRowStyle {
    struct Background {
        bool isActive = true;
        std::optional<std::string> path; // a picture behind the row; none: a plain fill
        double height = 30;
        double width = 320;
        ColorList color { 255, 255, 255 };
    };
    struct TextLook {
        bool isActive = true;
        std::optional<std::string> css; // a text style of the catalogue of styles
        std::string alignHorizontal = "center";
        std::string alignVertical = "center";
        double alpha = 1;
        double padding = 80; // distance of a left- or right-aligned text from the row's edge
    };
    struct Border {
        bool isActive = false;
        double top = 0, bottom = 0, left = 0, right = 0;
        ColorList color { 0, 0, 0 };
    };
    Background bg;
    TextLook text;
    Border border;
};

// The option sheet's settings: its row styles by key, "inactive_" or "active_" followed by
// the device helper's operating-system word.
struct NativeOptions {
    std::map<std::string, OptionRowStyle, std::less<>> style;

    // The style under `key`, or null.
    const OptionRowStyle* find(std::string_view key) const;
};

const NativeOptions& nativeOptions();

}
