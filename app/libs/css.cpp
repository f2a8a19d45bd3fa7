/*
 * Holds the app's fixed set of text styles, looked up by key, and reads single styles from
 * JSON-like values. The constructor picks font families for the platform and fills the table once;
 * find and operator[] then read from it and differ only in how they treat an unknown key.
 */
#include "app/libs/css.h"

#include <stdexcept>

namespace kalvo {

namespace {

struct FontFamilies {
    std::string light, regular, bold, medium, black;
};

// Only the exact text "ios" selects Helvetica; any other value, even an empty one, gets the Roboto
// fonts. On iOS, medium and black share the regular and bold fonts.
FontFamilies familiesFor(std::string_view whatOs)
{
    if (whatOs == "ios")
        return { "Helvetica-Light", "Helvetica", "Helvetica-Bold", "Helvetica", "Helvetica-Bold" };
    return { "Roboto-Light", "Roboto-Regular", "Roboto-Bold", "RobotoCondensed-Regular", "RobotoCondensed-Bold" };
}

}

// Lenient: a value that is not an object gives a default style, and a color that is not an array
// is left unset.
TextStyle TextStyle::fromValue(const Value& value)
{
    TextStyle style;
    if (!value.is_object())
        return style;
    style.fontName = member<std::string>(value, "fontName");
    style.fontSize = member<double>(value, "fontSize");
    if (auto it = value.find("color"); it != value.end() && it->is_array()) {
        ColorList color;
        for (auto& component : *it) {
            // Reading stops at the first component that is not a number, or after four. [255, 0,
            // "x", 9] gives 255 and 0, and an empty array still sets an empty list.
            if (!component.is_number() || color.size() == 4)
                break;
            color.push_back(component.get<double>());
        }
        style.color = std::move(color);
    }
    return style;
}

Css::Css(std::string_view whatOs)
{
    const FontFamilies font = familiesFor(whatOs);
    const ColorList white { 255, 255, 255 };
    const ColorList grey { 40, 40, 40 };
    const ColorList blue { 0, 155, 255 };
    // Each entry copies its family and color, so nothing refers to the constructor's locals
    // afterwards.
    auto style = [](const std::string& family, double size, const ColorList& color) { return TextStyle { family, size, color }; };
    m_styles = {
        { "tutorial", style(font.light, 16, white) },
        { "tutorial_small", style(font.light, 12, white) },
        { "options_h1", style(font.light, 14, grey) },
        { "options_stb", style(font.light, 14, grey) },
        { "options_sound", style(font.light, 14, grey) },
        { "scannerTitle", style(font.light, 18, grey) },
        { "addIpText1", style(font.light, 12, white) },
        { "addIpText2", style(font.light, 16, white) },
        { "addIpText3", style(font.light, 12, white) },
        { "audition_topMenu", style(font.light, 14, grey) },
        { "audition_channelNumb", style(font.light, 16, blue) },
        { "audition_listTime", style(font.light, 14, blue) },
        { "audition_listTitle", style(font.light, 14, grey) },
        { "audition_desc", style(font.light, 13, grey) },
        { "audition_listInfo", style(font.light, 9, grey) },
        { "placeholder_channelName", style(font.light, 14, grey) },
        { "small_channelNumber", style(font.light, 11, grey) },
        { "list_auditionsTitle", style(font.light, 12, blue) },
        { "list_auditionsTime", style(font.light, 12, grey) },
        { "noAudition", style(font.light, 12, grey) },
        { "dayPicker", style(font.light, 18, grey) },
        { "dayPickerActive", style(font.light, 18, white) },
        { "remote_tv", style(font.light, 16, grey) },
        { "options_text", style(font.regular, 16, { 80, 80, 80 }) },
        { "options_input_ok", style(font.bold, 16, blue) },
    };
}

// Null for an unknown key. The pointer leads into this object's own table, so it must not outlive
// the Css.
const TextStyle* Css::find(std::string_view key) const
{
    auto it = m_styles.find(key);
    return it == m_styles.end() ? nullptr : &it->second;
}

// For keys that must exist: an unknown one throws std::out_of_range with the key in its message.
// The result is a copy, which the caller may change without affecting the table.
TextStyle Css::operator[](std::string_view key) const
{
    if (const TextStyle* style = find(key))
        return *style;
    throw std::out_of_range("no text style under the key " + std::string(key));
}

}
