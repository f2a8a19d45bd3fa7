#include "support/TestApp.h"

#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

#include <fstream>

namespace kalvo::testing {

TestApp::TestApp(engine::DeviceInfo info, Options options)
    : t(engine::TestEngine::Options { .device = std::move(info), .realFonts = options.realFonts })
    , context(std::make_unique<AppContext>(t.engine()))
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

Value TestApp::savedDocument()
{
    std::ifstream in(t->files().path("data.js", engine::BaseDir::documents));
    if (!in)
        return nullptr;
    return Value::parse(in, nullptr, false);
}

bool TestApp::screenshot(const std::filesystem::path& file)
{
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
