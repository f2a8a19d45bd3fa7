/*
 * Builds an app context on a test engine that poses as a chosen device, and gives its director one
 * group on the stage for scenes and one for popups. Device descriptions come from small factories.
 * Tests drive the clock through the engine and search its console for logged text.
 */
#pragma once

#include "app/AppContext.h"
#include "app/libs/core/director.h"
#include "engine/testing/TestEngine.h"

#include <memory>

namespace toolkit_testing {

inline engine::DeviceInfo device(engine::PlatformKind platform, std::string model)
{
    engine::DeviceInfo info;
    info.platform = platform;
    // Anything that is not Android reports the iOS name.
    info.platformName = platform == engine::PlatformKind::android ? "Android" : "iPhone OS";
    info.model = std::move(model);
    info.environment = "device";
    return info;
}
inline engine::DeviceInfo iPhone() { return device(engine::PlatformKind::ios, "iPhone"); }
inline engine::DeviceInfo android() { return device(engine::PlatformKind::android, "Nexus One"); }

// A fresh app context on the virtual clock, its console kept in memory, and the layers a
// scene manager needs.
struct App {
    explicit App(engine::DeviceInfo info = iPhone(), bool realFonts = false)
        : t(engine::TestEngine::Options { .device = std::move(info), .realFonts = realFonts })
        , context(std::make_unique<kalvo::AppContext>(t.engine()))
    {
        auto& display = t->display();
        screens = &display.newGroup(t->stage());
        popups = &display.newGroup(t->stage());
        director().assignGroups({ .sceneGroup = screens, .popupGroup = popups });
    }

    kalvo::Director& director() { return *context->director; }
    bool logged(std::string_view text) { return t->console().contains(text); }

    // Declared before the context, which is built on its engine, so the engine is also destroyed
    // after it.
    engine::TestEngine t;
    std::unique_ptr<kalvo::AppContext> context;
    engine::Group* screens = nullptr;
    engine::Group* popups = nullptr;
};

}
