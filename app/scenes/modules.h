#pragma once

// The name of every scene module, custom id and screen tag, in one place: the registry files
// the modules under these names and every changeScene / openPopup / buildCustom / fire... call
// spells them from here, so a misspelt name is a build error instead of a console line.

namespace kalvo::module {

// Screens (app/scenes/).
inline constexpr const char* remote = "remote";
inline constexpr const char* list = "list";
inline constexpr const char* grid = "grid";
inline constexpr const char* epg = "epg";
inline constexpr const char* appsGrid = "apps_grid";
inline constexpr const char* appsList = "apps_list";

// Custom views (app/scenes/customs/).
inline constexpr const char* menu = "menu";
inline constexpr const char* subMenuRemote = "subMenu_remote";
inline constexpr const char* subMenuPrograms = "subMenu_programs";
inline constexpr const char* remoteContentMulti = "remote_content_multi";
inline constexpr const char* remoteContentRec = "remote_content_rec";
inline constexpr const char* remoteContentAbc = "remote_content_abc";
inline constexpr const char* remoteContentTv = "remote_content_tv";
inline constexpr const char* remoteMenu = "remote_menu";
inline constexpr const char* loader = "loader";
inline constexpr const char* nativeOptions = "native_options";

// Popups (app/scenes/popups/).
inline constexpr const char* splash = "splash";
inline constexpr const char* promo = "promo";
inline constexpr const char* keyboard = "keyboard";
inline constexpr const char* audition = "audition";
inline constexpr const char* pickDay = "pick_day";
inline constexpr const char* pickCategory = "pick_category";
inline constexpr const char* instruction = "instruction";
inline constexpr const char* options = "options";
inline constexpr const char* inputIp = "inputIp";
inline constexpr const char* inputName = "inputName";

}

namespace kalvo::customId {

// The ids custom views are built under (several modules may take turns under one id).
inline constexpr const char* menu = "menu";
inline constexpr const char* subMenu = "subMenu";
inline constexpr const char* remoteScenes = "remote_scenes";
inline constexpr const char* remoteMenu = "remote_menu";
inline constexpr const char* loader = "loader";
inline constexpr const char* loader2 = "loader2";
inline constexpr const char* nativeOptions = "native_options";

}

// The screen tags of the main menu (customs::screenManager), each a row of its table.
namespace kalvo::customs::screenTag {

inline constexpr const char* remote = "remote";
inline constexpr const char* epgGrid = "epg_grid";
inline constexpr const char* epgList = "epg_list";
inline constexpr const char* programsGrid = "programs_grid";
inline constexpr const char* programsList = "programs_list";
inline constexpr const char* appsGrid = "apps_grid";
inline constexpr const char* appsList = "apps_list";

}
