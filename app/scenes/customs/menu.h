#pragma once

// The main menu (custom id "menu") and its typed face: other modules call the menu through
// these functions, never by spelling its operations.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::customs {

// What screenManager and changeSubScreen take: a screen tag and, for the data views, a day.
struct ScreenChoice {
    std::optional<std::string> typeName;
    std::optional<int> whatDay;

    Value toValue() const
    {
        Value params { { "typeName", typeName.value_or("") } };
        if (whatDay)
            params["whatDay"] = *whatDay;
        return params;
    }
    static ScreenChoice fromValue(const Value& params) { return { member<std::string>(params, "typeName"), member<int>(params, "whatDay") }; }
};

// The menu's operations, as its view defines them and its callers reach them.
namespace menuOperation {
inline constexpr Operation<ScreenChoice> screenManager { "screenManager" };
inline constexpr Operation<ScreenChoice> changeSubScreen { "changeSubScreen" };
inline constexpr Operation<bool> resetDownloadData { "resetDownloadData" }; // forced
}

// Starts the programme and apps data afresh when the active box has changed, or always when
// forced (a new day).
inline void resetDownloadData(Director& director, bool force)
{
    director.fireCustom(customId::menu, menuOperation::resetDownloadData, force);
}

// Selects the tag's menu button, builds its sub-menu and shows its screen (on `whatDay`).
inline void screenManager(Director& director, std::string_view tag, std::optional<int> whatDay = std::nullopt)
{
    director.fireCustom(customId::menu, menuOperation::screenManager, ScreenChoice { std::string(tag), whatDay });
}

// Builds the tag's sub-menu and shows its screen, leaving the menu buttons as they are.
inline void changeSubScreen(Director& director, std::string_view tag, std::optional<int> whatDay = std::nullopt)
{
    director.fireCustom(customId::menu, menuOperation::changeSubScreen, ScreenChoice { std::string(tag), whatDay });
}

// The bottom edge of the menu's band (the bar and the sub-menu under it), in content units:
// screens keep what must show below it.
double menuBottom(const AppContext& context);

std::unique_ptr<View> newMenu(AppContext& context, const Value& params);

}
