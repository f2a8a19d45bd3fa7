#pragma once

// The main menu (custom id "menu") and its typed face: other modules call the menu through
// these functions, never by spelling its operations.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

#include <memory>
#include <optional>
#include <string_view>

namespace kalvo::customs {

// The menu's operation names, as its view registers them.
namespace menuOperation {
inline constexpr const char* screenManager = "screenManager";
inline constexpr const char* changeSubScreen = "changeSubScreen";
inline constexpr const char* resetDownloadData = "resetDownloadData";
}

// The seven screen tags the menu knows.
namespace screenTag {
inline constexpr const char* remote = "remote";
inline constexpr const char* epgGrid = "epg_grid";
inline constexpr const char* epgList = "epg_list";
inline constexpr const char* programsGrid = "programs_grid";
inline constexpr const char* programsList = "programs_list";
inline constexpr const char* appsGrid = "apps_grid";
inline constexpr const char* appsList = "apps_list";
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
    Value params { { "typeName", tag } };
    if (whatDay)
        params["whatDay"] = *whatDay;
    director.fireCustom(customId::menu, menuOperation::screenManager, params);
}

// Builds the tag's sub-menu and shows its screen, leaving the menu buttons as they are.
inline void changeSubScreen(Director& director, std::string_view tag, std::optional<int> whatDay = std::nullopt)
{
    Value params { { "typeName", tag } };
    if (whatDay)
        params["whatDay"] = *whatDay;
    director.fireCustom(customId::menu, menuOperation::changeSubScreen, params);
}

// The bottom edge of the menu's band (the bar and the sub-menu under it), in content units:
// screens keep what must show below it.
double menuBottom(const AppContext& context);

std::unique_ptr<View> newMenu(AppContext& context, const Value& params);

}
