/*
 * Fills the three tables that map a module's name to the function creating its view. The functions
 * are only stored here, so no view exists until one of them is called. Screens, popups and custom
 * views have separate tables, and the same name may stand in two of them. A new module needs its
 * header above, its name among the module constants and a line in the table of its kind.
 */
#include "app/scenes/registry.h"

#include "app/scenes/apps_grid.h"
#include "app/scenes/apps_list.h"
#include "app/scenes/customs/loader.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/customs/native_options.h"
#include "app/scenes/customs/remote_content_abc.h"
#include "app/scenes/customs/remote_content_multi.h"
#include "app/scenes/customs/remote_content_rec.h"
#include "app/scenes/customs/remote_content_tv.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/subMenu_programs.h"
#include "app/scenes/customs/subMenu_remote.h"
#include "app/scenes/epg.h"
#include "app/scenes/grid.h"
#include "app/scenes/list.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/audition.h"
#include "app/scenes/popups/inputIp.h"
#include "app/scenes/popups/inputName.h"
#include "app/scenes/popups/instruction.h"
#include "app/scenes/popups/keyboard.h"
#include "app/scenes/popups/native_options.h"
#include "app/scenes/popups/options.h"
#include "app/scenes/popups/pick_category.h"
#include "app/scenes/popups/pick_day.h"
#include "app/scenes/popups/promo.h"
#include "app/scenes/popups/splash.h"
#include "app/scenes/remote.h"

namespace kalvo {

// One line per module; a scene's name is its module's name.
SceneRegistry appScenes()
{
    SceneRegistry scenes;

    // Screens.
    scenes.screens.emplace(module::list, scenes::newList);
    scenes.screens.emplace(module::grid, scenes::newGrid);
    scenes.screens.emplace(module::epg, scenes::newEpg);
    // The category picker compares its whatScreen with this name and the next one before it asks
    // for a screen change, so both must stay in the screens table.
    scenes.screens.emplace(module::appsGrid, scenes::newAppsGrid);
    scenes.screens.emplace(module::appsList, scenes::newAppsList);
    scenes.screens.emplace(module::remote, scenes::newRemote);

    // Popups.
    scenes.popups.emplace(module::splash, popups::newSplash);
    // This name is registered again among the custom views with another function; the namespace
    // before newNativeOptions tells the two apart.
    scenes.popups.emplace(module::nativeOptions, popups::newNativeOptions);
    scenes.popups.emplace(module::audition, popups::newAudition);
    scenes.popups.emplace(module::pickDay, popups::newPickDay);
    scenes.popups.emplace(module::pickCategory, popups::newPickCategory);
    // The splash opens this popup by name at start-up and closes only through its callback, so the
    // start depends on this entry.
    scenes.popups.emplace(module::options, popups::newOptions);
    scenes.popups.emplace(module::inputIp, popups::newInputIp);
    scenes.popups.emplace(module::inputName, popups::newInputName);
    scenes.popups.emplace(module::promo, popups::newPromo);
    scenes.popups.emplace(module::instruction, popups::newInstruction);
    scenes.popups.emplace(module::keyboard, popups::newKeyboard);

    // Custom views.
    scenes.customs.emplace(module::loader, customs::newLoader);
    scenes.customs.emplace(module::nativeOptions, customs::newNativeOptions);
    scenes.customs.emplace(module::menu, customs::newMenu);
    scenes.customs.emplace(module::subMenuRemote, customs::newSubMenuRemote);
    scenes.customs.emplace(module::subMenuPrograms, customs::newSubMenuPrograms);
    scenes.customs.emplace(module::remoteContentMulti, customs::newRemoteContentMulti);
    scenes.customs.emplace(module::remoteContentRec, customs::newRemoteContentRec);
    scenes.customs.emplace(module::remoteContentAbc, customs::newRemoteContentAbc);
    scenes.customs.emplace(module::remoteContentTv, customs::newRemoteContentTv);
    // The remote screen asks for this one by name and has it built into its overlay group.
    scenes.customs.emplace(module::remoteMenu, customs::newRemoteMenu);

    return scenes;
}

}
