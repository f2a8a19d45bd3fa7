/*
 * Holds the context's work on sound and saving, and gathers what the Box link needs from it. The
 * saved state lives in memory in saveData; saveGameData writes all of it out, and the link is
 * handed that same function for its own saves. loadClickSound has to run before playSound has a
 * loaded sound to play.
 */
#include "app/libs/AppContext.h"

#include "app/libs/api/api.h"
#include "app/libs/api/files.h"

namespace kalvo {

void AppContext::playSound()
{
    if (!saveData.soundIsOn)
        return;
    engine.sound().play(m_clickSound);
    print({ "Sound Button" });
}

void AppContext::saveGameData()
{
    std::string failure;
    const bool saved = files::saveTable(engine.files(), toJson(saveData), "data.js", &failure);
    // One line when saving starts failing (a full disk, a folder that cannot be written) and
    // one when it works again, not one per save: the state stays in memory meanwhile.
    if (!saved && !m_savesFailing)
        engine.console().write("data.js could not be saved (" + failure + "): the state is kept in memory and saved again with the next change");
    else if (saved && m_savesFailing)
        engine.console().write("data.js is saved again");
    // Remembered so that only a change is reported: saves that fail, fail and then work give two
    // console lines, not three.
    m_savesFailing = !saved;
}

// The callbacks refer to the context and the engine's alerts, so both must outlive the link.
BoxLinkServices boxLinkServices(AppContext& context)
{
    engine::Engine& engine = context.engine;
    return BoxLinkServices {
        .clock = engine.clock(),
        .scheduler = engine.scheduler(),
        .http = engine.http(),
        .udp = engine.udp(),
        .network = engine.network(),
        .showAlert = [&native = engine.native()](const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int)> onDismiss) {
            native.showAlert(title, message, buttons, std::move(onDismiss));
        },
        .saveData = context.saveData,
        .save = [&context] { context.saveGameData(); },
        .strings = context.strings,
        .contentServer = context.config.contentServer,
        .appsDocument = context.settings.apiUrlApps,
        .activeBox = context.saveData.stbActive,
        .console = &engine.console(),
    };
}

void AppContext::loadClickSound()
{
    m_clickSound = engine.sound().load("Audio/Tock.wav");
}

}
