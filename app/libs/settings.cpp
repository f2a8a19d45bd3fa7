/*
 * Turns the engine's platform and display data into the values the screens are laid out by. The
 * constructor sets the heights as if there were no status bar, and setStatusBar then moves them by
 * the bar's height, so it has to follow construction.
 */
#include "app/libs/settings.h"

#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "engine/Engine.h"

#include <cmath>

namespace kalvo {

namespace {

std::string profileOs(const engine::DeviceInfo& device)
{
    switch (device.platform) {
    case engine::PlatformKind::android: return "android";
    case engine::PlatformKind::ios: return "ios";
    case engine::PlatformKind::simulator: break;
    }
    return "www";
}

}

// Reads the `engine` parameter because whatOs is declared, and so initialised, before m_engine.
DeviceProfile::DeviceProfile(engine::Engine& engine, DebugWriter& print, const std::string& contentServer)
    : whatOs(profileOs(engine.device()))
    , m_engine(engine)
    , m_print(print)
{
    middleHeight = engine.display().contentHeight() - 240;
    apiUrlApps = Api::appsDocumentAddress(contentServer, isProduction);
}

void DeviceProfile::setStatusBar(bool visible)
{
    auto& system = m_engine.system();
    if (!visible) {
        statusBarHeight = 0;
        system.statusBarVisible = false;
        return;
    }
    // Android keeps the status bar as the platform shows it, and the layout ignores it.
    if (isAndroid())
        return;
    system.statusBarVisible = true;
    const auto& display = m_engine.display();
    const auto& device = m_engine.device();
    const double barHeight = system.statusBarContentHeight > 0 ? system.statusBarContentHeight : device.statusBarPixels * display.contentScale;
    // A screen taller than the content area shows it letterboxed: the top strip lies above it.
    const double topOffset = std::max(0.0, (device.pixelHeight * display.contentScale - display.contentHeight()) / 2);
    // With pixelHeight 1136, contentScale 0.5, contentHeight 480 and a 20-unit bar, topOffset is
    // (568 - 480) / 2 = 44 and the result 64; middleHeight drops from 240 to 176.
    statusBarHeight = std::round(barHeight) + topOffset;
    m_print({ "Statu Bar: ", statusBarHeight });
    middleHeight -= statusBarHeight;
    spaceFromTop += statusBarHeight;
}

}
