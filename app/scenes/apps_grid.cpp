/*
 * Gives the shared apps screen its two-column look.
 */
#include "app/scenes/apps_grid.h"

#include "app/libs/AppContext.h"
#include "app/scenes/apps.h"

namespace kalvo::scenes {

std::unique_ptr<View> newAppsGrid(AppContext& context, const Value& params)
{
    const double width = context.engine.display().contentWidth();
    // On a content width of 320 a tile is 159 wide, leaving 2 units beside each pair.
    return newAppsScreen(context, params,
        { .perRow = 2, .tileWidth = width / 2 - 1, .tileHeight = 90, .rowGap = 1, .pictureWidth = 145, .pictureHeight = 86, .gridPicture = true, .cacheSuffix = "_grid.png", .enterEvent = "Enter: Apps_Grid", .highlightRemote = true });
}

}
