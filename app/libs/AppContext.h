#pragma once

#include "app/libs/api/SaveData.h"
#include "app/libs/api/api.h"
#include "app/libs/api/strings.h"
#include "app/libs/core/View.h"
#include "app/libs/core/download.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/helper.h"
#include "app/libs/css.h"
#include "app/libs/settings.h"
#include "app/libs/sprites.h"
#include "engine/Engine.h"

#include <memory>
#include <string>

namespace kalvo {

class Director;

// Settings whose values are ours to choose: where the operator's content server is, the
// analytics application keys, and the test box addresses of `general`.
struct AppConfig {
    std::string contentServer = std::string(defaultContentServer);
    std::string analyticsKeyIos = "KPPIOS7Q2M4X9A1B3C5D";
    std::string analyticsKeyOther = "KPPAND8R3N5Y0E2F4G6H";
    std::string stbIpWexil = "192.168.1.150";
    std::string stbIpKalvo = "10.10.0.20";
};

// Three box addresses kept for the developer's and the operator's test boxes; nothing
// depends on them.
struct General {
    std::string stbIp;
    std::string stbIpWexil;
    std::string stbIpKalvo;
};

// Everything that is process-wide in the app, made once by start-up and handed to every
// module; a test makes a fresh one on a test engine. Constructing it builds, in this order,
// the console writer, the device helper and profile, the texts, styles and image sheets, the
// saved state with its defaults (nothing is read from storage here) and the scene manager.
struct AppContext {
    AppContext(engine::Engine& engine, AppConfig config = {});
    // Cleans up and removes every view the scene manager holds, while everything they use is
    // still there.
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    engine::Engine& engine;
    AppConfig config;
    DebugWriter print;      // the console writer: context.print({ "text", value });
    DeviceHelper helper;    // the device helper's whatOs
    DeviceProfile settings; // the device profile
    const Strings strings;
    const Css css;
    const Sprites sprites;
    engine::Analytics& analytics;
    SaveData saveData;
    General general;
    Download download { *this }; // the image download and its pending downloads
    std::unique_ptr<Director> director;
    std::unique_ptr<Api> api; // the Box link; made by start-up once the saved state is loaded

    // Clicks, while saveData.soundIsOn, and writes "Sound Button".
    void playSound();
    // Writes the whole of saveData to "data.js" at once; a failed write leaves the previous
    // document whole and is tried again by the next save. The console tells when saving
    // starts failing and when it works again.
    void saveGameData();
    // Loads the click sound; start-up calls it once.
    void loadClickSound();

private:
    int m_clickSound = -1;
    bool m_savesFailing = false;
};

// What the Box link is given of the context: the engine's transports, clock and alerts, the
// saved state and its save, the texts, the content server's addresses and the saved active box.
BoxLinkServices boxLinkServices(AppContext& context);

}
