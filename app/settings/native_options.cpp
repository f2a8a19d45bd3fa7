/*
 * Keeps one table of option-row styles, built by row on the first call of nativeOptions and looked
 * up by key through find.
 */
#include "app/settings/native_options.h"

namespace kalvo::settings {

namespace {

OptionRowStyle row(double width, ColorList color, std::string css)
{
    OptionRowStyle style;
    style.bg = { .isActive = true, .height = 30, .width = width, .color = std::move(color) };
    style.text = { .isActive = true, .css = std::move(css), .alignHorizontal = "center", .alignVertical = "center", .alpha = 1, .padding = 80 };
    style.border = { .isActive = false };
    return style;
}

}

const OptionRowStyle* NativeOptions::find(std::string_view key) const
{
    // The map's transparent comparison, std::less<>, lets a string_view be searched for without
    // first building a std::string.
    auto it = style.find(key);
    return it == style.end() ? nullptr : &it->second;
}

const NativeOptions& nativeOptions()
{
    // Never changed after that first call, so pointers from find stay valid until the program's
    // statics are destroyed.
    static const NativeOptions settings {
        .style = {
            { "inactive_ios", row(320, { 255, 255, 255 }, "dayPicker") },
            { "active_ios", row(320, { 0, 155, 255 }, "dayPickerActive") },
            { "inactive_android", row(200, { 255, 255, 255 }, "dayPicker") },
            { "active_android", row(200, { 0, 155, 255 }, "dayPickerActive") },
        },
    };
    return settings;
}

}
