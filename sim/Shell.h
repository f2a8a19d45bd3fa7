#pragma once

#include "engine/Engine.h"
#include "engine/core/Loop.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "sim/Devices.h"
#include "sim/Options.h"
#include "sim/Script.h"
#include "sim/Watchdog.h"

#include <SDL2/SDL_events.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kalvo {
class App;
}

namespace sim {

class Demo;
class RemoteKeys;

// The desktop simulator: one simulated phone running the app (or the demo scene), in a window
// or headless, on the real clock and the real network.
//
//  - The content area comes from the app's rule for the device's pixels and is scaled into
//    the device's screen; the window shows that screen scaled to fit.
//  - Lifecycle: applicationStart after the app is made; suspend and resume from the script or
//    when the window is minimised and restored; applicationExit once, before the run ends
//    (the window closes, the script quits, the app asks to end, or SIGINT/SIGTERM).
//  - Input from the mouse, the keyboard and the script goes through the same calls below; in a
//    window the keyboard also works the remote screen (sim/RemoteKeys.h), and each finger on a
//    touch screen is a touch of its own, as the mouse's button is.
//  - --fullscreen: the window fills the screen, and the device is the screen itself
//    (sim/Devices.h, screenDevice).
//  - The pictures and sounds come from Options::assetsDir, or from beside the program
//    (sim/Resources.h); without them, or without any font, the shell cannot be built. A
//    picture of the app's own art missing later fails the run.
//  - The console goes to standard output; opening a browser is only written there.
//  - With --watchdog the loop's turns are timed (sim/Watchdog.h): a long one is reported as it
//    ends, the longest at the run's end (for fault runs that check the app never stalls).
// The window's input is in sim/ShellWindow.cpp.
class Shell final : public ScriptTarget {
public:
    // Builds everything; check error() before run().
    Shell(Options options, std::optional<Script> script);
    ~Shell() override;

    // Empty when the shell could be built.
    const std::string& error() const { return m_error; }
    // Runs until the end; the exit status (non-zero when a screenshot could not be written).
    int run();

    engine::Engine& engine() { return *m_engine; }
    const engine::Viewport& viewport() const { return m_renderer->viewport; }

    // Script and window input.
    void touch(engine::TouchPhase phase, double x, double y) override;
    std::optional<engine::Point> placeOf(const std::string& name) override;
    void key(const std::string& name) override;
    void typeText(const std::string& text) override;
    void pressReturn() override;
    void suspend() override;
    void resume() override;
    void screenshot(const std::string& name) override;
    void setNetwork(const std::string& state) override;
    void pressAlert(int button) override;
    void hold(const std::string& name) override;
    void quit() override;

private:
    bool build(std::optional<Script> script);
    void onFrame();
    void drawFrame(bool force);
    void pumpWindowEvents();
    void syncTextInput();
    // A hardware key. On Android the back key cancels an alert that is showing, as the
    // phone's dialogs do, and the app does not hear it.
    void postKey(const engine::KeyEvent& event);
    void finish();
    // Whether a device pixel lies on the phone's screen, not in a letterbox strip beside it.
    bool onScreen(engine::Point pixel) const;
    // A mouse position as a content point, kept on the screen when it lies beside it.
    engine::Point contentPointOfWindow(int x, int y) const;
    // A finger of a touch screen put down, moved or lifted.
    void finger(const SDL_TouchFingerEvent& event);

    Options m_options;
    std::string m_error;
    engine::DeviceInfo m_device;
    std::unique_ptr<engine::Screen> m_screen;
    engine::FontLibrary* m_fonts = nullptr;
    engine::CurlHttp* m_http = nullptr;
    engine::FixedNetwork* m_fixedNetwork = nullptr; // null: the machine's own interfaces
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::Renderer> m_renderer;
    std::unique_ptr<engine::Loop> m_loop;
    std::unique_ptr<kalvo::App> m_app;
    std::unique_ptr<Demo> m_demo;
    std::unique_ptr<RemoteKeys> m_remoteKeys; // the keyboard as the remote, in a window
    std::unique_ptr<ScriptRunner> m_script;
    engine::FrameSubscription m_frames;
    engine::FrameSubscription m_pollEvery;
    engine::TimerHandle m_holdTimeout;
    std::unique_ptr<Watchdog> m_watchdog; // with --watchdog
    bool m_finished = false;
    bool m_suspended = false;
    bool m_minimised = false;
    bool m_mouseDown = false;
    // The fingers down on a touch screen, by SDL's finger id: their touch and where it is.
    struct FingerDown {
        int touchId = 0;
        engine::Point at;
    };
    std::map<SDL_FingerID, FingerDown> m_fingers;
    bool m_sdlStarted = false;
    bool m_iosLook = false;
    int m_failures = 0;
};

}
