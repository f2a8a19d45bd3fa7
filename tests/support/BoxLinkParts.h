#pragma once

// What the app's start-up hands the Box link, made without the app, for the Box link's tests,
// its fuzz target and its benchmarks: the saved state and the texts are held here, a save
// writes "data.js" to the engine's documents as the app's does, and alerts go to the engine's
// native layer.

#include "app/libs/api/api.h"
#include "app/libs/api/files.h"
#include "engine/Engine.h"

#include <string>
#include <utility>

namespace testsupport {

struct BoxLinkParts {
    explicit BoxLinkParts(engine::Engine& engine, std::string contentServer = std::string(kalvo::defaultContentServer))
        : engine(engine)
        , contentServer(std::move(contentServer))
    {
    }

    // The services on this saved state, starting on its active box.
    kalvo::BoxLinkServices services()
    {
        return kalvo::BoxLinkServices {
            .clock = engine.clock(),
            .scheduler = engine.scheduler(),
            .http = engine.http(),
            .udp = engine.udp(),
            .network = engine.network(),
            .showAlert = [this](const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int)> onDismiss) {
                engine.native().showAlert(title, message, buttons, std::move(onDismiss));
            },
            .saveData = saveData,
            .save = [this] { kalvo::files::saveTable(engine.files(), kalvo::toJson(saveData), "data.js"); },
            .strings = strings,
            .contentServer = contentServer,
            .appsDocument = kalvo::Api::appsDocumentAddress(contentServer, false),
            .activeBox = saveData.stbActive,
            .console = &engine.console(),
        };
    }

    engine::Engine& engine;
    std::string contentServer;
    kalvo::SaveData saveData;
    const kalvo::Strings strings;
};

}
