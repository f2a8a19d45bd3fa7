#pragma once

// The one fixture for tests of the app's screens, popups and custom views: an app context on
// the virtual clock with scripted HTTP and UDP, the layers a scene manager needs, a finger and
// a keyboard in content units, the console, and screenshots of the stage.
//
//     TestApp app;                                   // an iPhone, layers assigned
//     app.director().openPopup({ .moduleName = module::keyboard });
//     app.advance(1);
//     app.type("Zażółć");
//     EXPECT_TRUE(app.logged("-- Director: ..."));

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "engine/testing/TestEngine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kalvo::testing {

inline engine::DeviceInfo device(engine::PlatformKind platform, std::string model = "iPhone")
{
    engine::DeviceInfo info;
    info.platform = platform;
    info.platformName = platform == engine::PlatformKind::android ? "Android" : "iPhone OS";
    info.model = std::move(model);
    info.environment = platform == engine::PlatformKind::simulator ? "simulator" : "device";
    return info;
}
inline engine::DeviceInfo iPhone() { return device(engine::PlatformKind::ios, "iPhone"); }
inline engine::DeviceInfo android() { return device(engine::PlatformKind::android, "Nexus One"); }

struct TestAppOptions {
    bool layers = true;     // a screen and a popup group assigned to the scene manager
    bool realFonts = false; // measure texts with the installed fonts (needed for screenshot)
    // The content area, its scale and the status bar of the device's own screen, as the
    // simulator sets them; otherwise 320 x 480 at two pixels a unit.
    bool deviceScreen = false;
};

class TestApp {
public:
    using Options = TestAppOptions;

    explicit TestApp(engine::DeviceInfo info = iPhone(), Options options = {});
    explicit TestApp(Options options) : TestApp(iPhone(), options) {}
    virtual ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    engine::Engine& engine() { return t.engine(); }
    Director& director() { return *context->director; }
    engine::ScriptedHttp& http() { return t.http(); }
    engine::ScriptedUdp& udp() { return t.udp(); }

    void advance(double ms) { t.advance(ms); }
    // A finger: a touch that begins and ends at one point, and a drag in steps of one frame.
    void tap(double x, double y);
    void drag(double x1, double y1, double x2, double y2, double ms, bool lift = true) { t.drag(x1, y1, x2, y2, ms, lift); }
    // A hardware key pressed and released ("back").
    bool press(std::string_view keyName);
    // Text typed into the field that has the keyboard (one change event), backspace, return.
    void type(const std::string& text);
    void backspace();
    void pressReturn();

    // The console holds the text in one of its lines.
    bool logged(std::string_view text) { return t->console().contains(text); }
    // Draws the stage headless at the device's pixel size and writes a PNG; needs realFonts.
    // Returns whether the file was written.
    bool screenshot(const std::filesystem::path& file);

    engine::TestEngine t;
    std::unique_ptr<AppContext> context;
    engine::Group* screens = nullptr;
    engine::Group* popups = nullptr;
};

}
