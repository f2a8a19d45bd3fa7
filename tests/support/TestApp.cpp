/*
 * Builds an engine on a virtual device, puts the app context on top of it, and turns test input
 * into engine events. The constructor makes the engine first, then optionally sizes the display,
 * then creates the context, and last hands two stage groups to the director. Input goes through
 * the system and native layers, and a screenshot draws the same stage into a separate headless
 * screen.
 */
#include "support/TestApp.h"

#include "app/config.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

namespace kalvo::testing {

namespace {

// The profile reads the content area when it is made, so the screen comes first.
std::unique_ptr<AppContext> newContext(engine::TestEngine& t, bool deviceScreen)
{
    if (deviceScreen) {
        const auto& device = t->device();
        auto& display = t->display();
        const auto area = contentArea(device.pixelWidth, device.pixelHeight);
        display.setContentSize(area.width, area.height);
        // The tighter axis decides: 640 x 960 pixels over a 320 x 480 area give min(2, 2), so a
        // scale of 0.5, and a 40-pixel status bar becomes 20 units.
        display.contentScale = 1 / std::min(device.pixelWidth / area.width, device.pixelHeight / area.height);
        t->system().statusBarContentHeight = device.statusBarPixels * display.contentScale;
    }
    return std::make_unique<AppContext>(t.engine());
}

}

TestApp::TestApp(engine::DeviceInfo info, Options options)
    : t(engine::TestEngine::Options { .device = std::move(info), .realFonts = options.realFonts })
    , context(newContext(t, options.deviceScreen))
{
    if (!options.layers)
        return;
    auto& display = t->display();
    screens = &display.newGroup(t->stage());
    popups = &display.newGroup(t->stage());
    director().assignGroups({ .sceneGroup = screens, .popupGroup = popups });
}

TestApp::~TestApp() = default;

void TestApp::tap(double x, double y)
{
    t.tap(x, y);
}

// Only the release decides the result; what the press returned is dropped.
bool TestApp::press(std::string_view keyName)
{
    auto& system = t->system();
    system.postKey({ .keyName = std::string(keyName), .phase = engine::KeyPhase::down });
    return system.postKey({ .keyName = std::string(keyName), .phase = engine::KeyPhase::up });
}

void TestApp::type(const std::string& text)
{
    t->native().typeText(text);
}

void TestApp::backspace()
{
    t->native().pressBackspace();
}

void TestApp::pressReturn()
{
    t->native().pressReturn();
}

bool TestApp::screenshot(const std::filesystem::path& file)
{
    // There are fonts to draw with only when the engine was made with realFonts.
    if (!t.fonts())
        return false;
    const auto& device = t->device();
    auto screen = engine::Screen::headless(device.pixelWidth, device.pixelHeight);
    if (!screen)
        return false;
    engine::Renderer renderer(screen->renderer(), *t.fonts());
    const auto& display = t->display();
    renderer.viewport = { display.contentWidth(), display.contentHeight(), device.pixelWidth, device.pixelHeight };
    renderer.background = { 1, 1, 1, 1 };
    screen->beginFrame();
    renderer.draw(t->stage(), &t->native(), t.clock().nowMs());
    screen->present();
    std::filesystem::create_directories(file.parent_path());
    return screen->saveScreenshot(file);
}

}
