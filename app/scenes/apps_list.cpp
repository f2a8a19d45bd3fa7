/*
 * Gives the shared apps screen its one-column look.
 */
#include "app/scenes/apps_list.h"

#include "app/libs/AppContext.h"
#include "app/scenes/apps.h"

namespace kalvo::scenes {

std::unique_ptr<View> newAppsList(AppContext& context, const Value& params)
{
    const double width = context.engine.display().contentWidth();
    // The picture is 4 units lower than its tile, and the fixed 295 width does not follow the
    // content width.
    return newAppsScreen(context, params,
        { .perRow = 1, .tileWidth = width, .tileHeight = 90, .rowGap = 0, .pictureWidth = 295, .pictureHeight = 86, .gridPicture = false, .cacheSuffix = "_list.png", .enterEvent = "Enter: Apps_List", .highlightRemote = false });
}

}
