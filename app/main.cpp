#include "app/main.h"

#include "app/core.h"
#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/api/files.h"
#include "engine/net/Http.h"

namespace kalvo {

std::unique_ptr<Core> startApp(AppContext& context)
{
    auto& display = context.engine.display();
    context.print({ "RES: ", display.contentWidth(), display.contentHeight() });
    context.analytics.init(context.settings.isIos() ? context.config.analyticsKeyIos : context.config.analyticsKeyOther);
    context.settings.setStatusBar(true);
    context.loadClickSound();
    context.saveData = saveDataFromJson(files::loadTable(context.engine.files(), toJson(SaveData {}), "data.js"));
    // Pictures whose download a killed run left half-written.
    engine::removeAbandonedDownloads(context.engine.files().temporaryDir);
    // The Box link starts from the active box of the saved state.
    context.api = std::make_unique<Api>(boxLinkServices(context));
    return std::make_unique<Core>(context);
}

}
