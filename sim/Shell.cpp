/*
 * Puts the program together and drives it until it ends: a window or off-screen surface, the
 * engine with its clock, network, sound and fonts, the loop, and on top either the app or the
 * demo. build() makes these in order of need and leaves a message in m_error when it fails, upon
 * which run() returns 1. While the loop runs, its pumps and the frame callback do the work, and
 * signals, a script or the app's own request end it through finish(). A script acts through the
 * ScriptTarget methods here, whose failures add to m_failures and so to the exit code.
 */
#include "sim/Shell.h"

#include "app/App.h"
#include "app/config.h"
#include "app/libs/core/director.h"
#include "engine/net/CurlHttp.h"
#include "engine/net/SystemUdp.h"
#include "engine/platform/LinuxNetworkMonitor.h"
#include "engine/platform/SdlSound.h"
#include "engine/render/PictureFiles.h"
#include "sim/Demo.h"
#include "sim/RemoteKeys.h"
#include "sim/Resources.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace sim {

namespace {

// Set by SIGINT and SIGTERM; the loop is woken to end the run in order.
std::atomic<bool> stopRequested { false };
// Set by SIGUSR1: a held script goes on.
std::atomic<bool> releaseRequested { false };
// Signal handlers get no argument of ours, so they reach the loop through this; it is null outside
// run().
std::atomic<engine::Loop*> runningLoop { nullptr };

// Sets the flag before the wake, so the pump that build() adds finds it on the turn the wake
// brings about. The handler leaves the real work to that pump, as little is allowed inside a
// signal.
void onReleaseSignal(int)
{
    releaseRequested = true;
    if (engine::Loop* loop = runningLoop.load())
        loop->wake();
}

// A hold that nobody releases ends the hold, and fails the run.
constexpr double holdTimeoutMs = 60000;

void onStopSignal(int)
{
    stopRequested = true;
    if (engine::Loop* loop = runningLoop.load())
        loop->wake();
}

std::string clockText(std::time_t now)
{
    const std::tm local = engine::localTime(now);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

}

// A constructor cannot return a failure, so it is kept in m_error for run(); the general message
// covers a part that gave no reason of its own.
Shell::Shell(Options options, std::optional<Script> script)
    : m_options(std::move(options))
{
    if (!build(std::move(script)) && m_error.empty())
        m_error = "cannot start";
}

// Users go before what they use: the frame callbacks and the script first, RemoteKeys before the
// app it refers to, the loop before the engine whose scheduler it was given, and the renderer
// before both the engine's fonts and the screen's SDL renderer. SDL_Quit() comes last, once the
// screen is gone.
Shell::~Shell()
{
    m_frames.cancel();
    m_pollEvery.cancel();
    m_script.reset();
    m_remoteKeys.reset();
    m_demo.reset();
    m_app.reset();
    m_loop.reset();
    m_renderer.reset();
    m_engine.reset();
    m_screen.reset();
    if (m_sdlStarted)
        SDL_Quit();
}

bool Shell::build(std::optional<Script> script)
{
    const std::optional<std::filesystem::path> assets = findAssets(m_options.assetsDir, m_error);
    if (!assets)
        return false;

    // Headless runs need neither a display nor a sound card.
    if (m_options.headless)
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    // SDL would otherwise take SIGINT and SIGTERM itself and turn them into quit events; run()
    // installs its own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(0) != 0) {
        m_error = std::string("SDL: ") + SDL_GetError();
        return false;
    }
    m_sdlStarted = true;

    // m_options.device must be a name findDevice() knows, as the result is used directly. Full
    // screen then replaces the model with one made from the real display's pixels and dpi.
    DeviceModel model = *findDevice(m_options.device);
    if (m_options.fullscreen) {
        const std::optional<engine::Screen::DisplayMode> display = engine::Screen::displayMode(&m_error);
        if (!display)
            return false;
        model = screenDevice(display->pixelWidth, display->pixelHeight, display->dpi);
    }
    m_device = deviceInfo(model, m_options.platform);
    m_iosLook = looksLikeIos(m_device);

    engine::Files files;
    files.resourceDir = *assets;
    files.documentsDir = m_options.documentsDir.empty() ? defaultDocumentsDir() : m_options.documentsDir;
    files.temporaryDir = m_options.temporaryDir.empty() ? defaultTemporaryDir() : m_options.temporaryDir;
    for (auto& dir : { files.documentsDir, files.temporaryDir }) {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        // The folder is tested rather than create_directories()'s result, which is false as well
        // when the folder was already there.
        if (!std::filesystem::is_directory(dir)) {
            m_error = "cannot make the folder " + dir.string() + (error ? ": " + error.message() : "");
            return false;
        }
    }

    const engine::Size area = kalvo::contentArea(m_device.pixelWidth, m_device.pixelHeight);
    const engine::Viewport viewport { area.width, area.height, m_device.pixelWidth, m_device.pixelHeight };

    const std::string title = "Kalvo Player Pilot — " + model.name + (m_device.isSimulator() ? " (simulator)" : "");
    const auto windowSize = m_options.fullscreen ? engine::Screen::WindowSize::fullscreen : engine::Screen::WindowSize::fitted;
    m_screen = m_options.headless ? engine::Screen::headless(m_device.pixelWidth, m_device.pixelHeight, &m_error)
                                  : engine::Screen::window(title, m_device.pixelWidth, m_device.pixelHeight, &m_error, windowSize);
    if (!m_screen)
        return false;

    engine::Engine::Parts parts;
    parts.clock = std::make_unique<engine::RealClock>();
    parts.files = files;
    parts.device = m_device;
    parts.decodePicture = engine::decodePictureFile;
    parts.makeHttp = [this](engine::Scheduler&) {
        auto http = std::make_unique<engine::CurlHttp>();
        m_http = http.get();
        return http;
    };
    parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::SystemUdp>(); };
    // A network given by option is fixed, and m_fixedNetwork stays as a plain pointer to it for
    // setNetwork(); without the option that method counts a failure.
    if (m_options.network) {
        auto network = std::make_unique<engine::FixedNetwork>(*m_options.network);
        m_fixedNetwork = network.get();
        parts.network = std::move(network);
    } else
        parts.network = std::make_unique<engine::LinuxNetworkMonitor>();
    // m_engine is still null while the engine is being built, so a line from the sound then goes
    // to standard output.
    parts.sound = std::make_unique<engine::SdlSound>(files.resourceDir, [this](std::string_view line) {
        if (m_engine)
            m_engine->console().write(line);
        else
            std::cout << line << std::endl;
    });
    auto fonts = std::make_unique<engine::FontLibrary>(viewport.scale(), std::vector<std::filesystem::path> { files.resourceDir });
    if (!fonts->fileFor("Roboto-Regular")) {
        m_error = "no font found (fontconfig lists none): the app draws with Roboto, Nimbus Sans or Liberation Sans";
        return false;
    }
    // Taken before the move: the fonts belong to the engine's parts from here on, while the
    // renderer and the log still need them.
    m_fonts = fonts.get();
    parts.measurer = std::move(fonts);
    m_engine = std::make_unique<engine::Engine>(std::move(parts));
    // The art is part of the program: a picture of it missing fails the run (downloads may be missing).
    m_engine->pictures().onMissingArt = [this](const std::string&) { ++m_failures; };

    auto& console = m_engine->console();
    if (m_screen->isWindow())
        console.write("kalvo-pilot: " + model.name + " " + std::to_string(m_device.pixelWidth) + "x" + std::to_string(m_device.pixelHeight) + (m_options.fullscreen ? " full screen, " : " in a window, ") + m_screen->rendererName() + " renderer");
    m_fonts->log = [&console](std::string_view line) { console.write(line); };
    auto& display = m_engine->display();
    display.setContentSize(area.width, area.height);
    // Content units per pixel: at a scale of 2 pixels a unit this is 0.5, and a status bar of 48
    // pixels below becomes 24 units high.
    display.contentScale = 1 / viewport.scale();
    display.systemFont = m_iosLook ? "Helvetica" : "Roboto-Regular";
    auto& native = m_engine->native();
    native.look = m_iosLook ? engine::Native::Look::ios : engine::Native::Look::android;
    native.pixelsPerPoint = pixelsPerPoint(m_device);
    auto& system = m_engine->system();
    system.statusBarContentHeight = m_device.statusBarPixels * display.contentScale;
    system.onOpenUrl = [&console](const std::string& url) { console.write("System: open in the browser (not opened by the simulator): " + url); };

    m_renderer = std::make_unique<engine::Renderer>(m_screen->renderer(), *m_fonts);
    m_renderer->viewport = viewport;
    m_renderer->drawDirectlyInto(m_screen->surface()); // off screen only
    m_loop = std::make_unique<engine::Loop>(m_engine->scheduler(), m_http);

    if (m_screen->isWindow()) {
        SDL_StopTextInput(); // desktop SDL starts with text input on; the keyboard follows the fields
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo() checks the version first and fails without it.
        SDL_VERSION(&info.version);
        // Input wakes the loop at once instead of at the next frame.
        if (SDL_GetWindowWMInfo(m_screen->window(), &info) && info.subsystem == SDL_SYSWM_X11)
            m_loop->watchFd(ConnectionNumber(info.info.x11.display));
        else // no descriptor to wake on: the window's events are fetched every frame
            m_pollEvery = m_engine->scheduler().onFrame([](double) {});
        m_loop->addPump([this] { pumpWindowEvents(); });
    }
    // What the signal handlers asked for is done here, on the loop's own turn. exchange() clears a
    // release even when no script is held, so an early signal is not saved up for a later hold.
    m_loop->addPump([this] {
        if (stopRequested)
            finish();
        if (releaseRequested.exchange(false) && m_script && m_script->isHeld()) {
            m_holdTimeout.cancel();
            m_script->release();
        }
    });
    if (m_options.watchdogMs) {
        m_watchdog = std::make_unique<Watchdog>(*m_options.watchdogMs);
        m_loop->onTurnStart = [this] { m_watchdog->turnStarted(); };
        m_loop->onTurnEnd = [this](double workMs) {
            // An empty line from turnEnded() means there is nothing to report.
            if (auto line = m_watchdog->turnEnded(workMs); !line.empty())
                m_engine->console().write(line);
        };
    }

    if (m_options.demo) {
        m_demo = std::make_unique<Demo>(*m_engine);
    } else {
        kalvo::AppConfig config;
        if (!m_options.contentServer.empty())
            config.contentServer = m_options.contentServer;
        m_app = std::make_unique<kalvo::App>(*m_engine, std::move(config));
        if (m_screen->isWindow())
            m_remoteKeys = std::make_unique<RemoteKeys>(*m_app, *m_engine);
    }
    // Drawing wants no frames of its own: a still screen lets the loop sleep.
    m_frames = m_engine->scheduler().onFrameQuiet([this](double) { onFrame(); });

    if (script) {
        m_script = std::make_unique<ScriptRunner>(std::move(*script), m_engine->scheduler(), *this);
        // Off screen nobody can close the program: the script's end is the run's end.
        if (m_options.headless)
            m_script->onFinished = [this] { finish(); };
    }
    return true;
}

int Shell::run()
{
    if (!m_error.empty())
        return 1;
    stopRequested = false;
    runningLoop = m_loop.get();
    auto previousInt = std::signal(SIGINT, onStopSignal);
    auto previousTerm = std::signal(SIGTERM, onStopSignal);
    auto previousUsr1 = std::signal(SIGUSR1, onReleaseSignal);

    // The app hears of the start before the script's first command, which start() puts off to the
    // loop, and before the first frame is drawn.
    m_engine->system().post(engine::SystemEvent::applicationStart);
    if (m_script)
        m_script->start();
    drawFrame(true);
    // What the start benchmark times the first frame by.
    m_engine->console().write("kalvo-pilot: first frame drawn");
    if (!m_finished)
        m_loop->run();

    // The old handlers come back before the pointer is cleared, and both happen before the
    // destructor frees the loop, so a late signal does not try to wake a loop that is gone.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGUSR1, previousUsr1);
    runningLoop = nullptr;
    if (m_watchdog)
        m_engine->console().write(m_watchdog->summary());
    return m_failures > 0 ? 1 : 0;
}

// Signals, the script's end and the app's own request can lead here in the same run; m_finished
// keeps applicationExit to one post.
void Shell::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_engine->system().post(engine::SystemEvent::applicationExit);
    m_loop->quit();
}

void Shell::onFrame()
{
    auto& system = m_engine->system();
    if (system.exitRequested) {
        finish();
        return;
    }
    syncTextInput();
    if (!m_minimised)
        drawFrame(false);
}

// `force` draws and presents whether or not anything changed, for the first frame and for
// screenshots; an ordinary frame is presented only when drawIfChanged() drew something.
void Shell::drawFrame(bool force)
{
    // The status bar is the platform's: iOS and the desktop simulator, whatever phone it
    // shows, draw it over the app when the app shows it; Android keeps its own above the app.
    const auto& system = m_engine->system();
    m_renderer->statusBar.visible = system.statusBarVisible && m_device.platform != engine::PlatformKind::android;
    m_renderer->statusBar.contentHeight = system.statusBarContentHeight;
    m_renderer->statusBar.time = clockText(m_engine->clock().wallTime());
    m_screen->beginFrame();
    const double now = m_engine->clock().nowMs();
    if (force) {
        m_renderer->draw(m_engine->stage(), &m_engine->native(), now);
        m_screen->present();
    } else if (m_renderer->drawIfChanged(m_engine->stage(), &m_engine->native(), now)) {
        m_screen->present();
    }
}

void Shell::touch(engine::TouchPhase phase, double x, double y)
{
    m_engine->touch(phase, x, y);
}

std::optional<engine::Point> Shell::placeOf(const std::string& name)
{
    // The topmost of them: the last one drawn.
    const engine::DisplayObject* found = nullptr;
    // Children are visited in order and a later match replaces an earlier one; a group is tested
    // before its own children, so a match inside it wins. Hidden groups are not entered.
    std::function<void(const engine::Group&)> walk = [&](const engine::Group& group) {
        for (const auto& child : group.children()) {
            if (child->name == name && child->isShownInTree() && child->effectiveAlpha() > 0)
                found = child.get();
            if (auto* inner = dynamic_cast<const engine::Group*>(child.get()); inner && inner->isVisible)
                walk(*inner);
        }
    };
    walk(m_engine->stage());
    if (!found) {
        ++m_failures;
        m_engine->console().write("ERROR: tap-on " + name + ": nothing of that name is shown");
        return std::nullopt;
    }
    const engine::Bounds b = found->contentBounds();
    return engine::Point { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
}

void Shell::key(const std::string& name)
{
    // Backspace is the focused field's, as the computer's own key is.
    if (name == "backspace") {
        m_engine->native().pressBackspace();
        return;
    }
    postKey({ name, engine::KeyPhase::down });
    postKey({ name, engine::KeyPhase::up });
}

void Shell::postKey(const engine::KeyEvent& event)
{
    auto& native = m_engine->native();
    // With the Android look, back closes the topmost alert and the app sees neither phase: down is
    // swallowed and up cancels. Were down to cancel, the up that follows could find no alert left
    // and reach the app.
    const bool cancelsAlert = event.keyName == "back" && native.look == engine::Native::Look::android && !native.alerts().empty();
    if (!cancelsAlert) {
        m_engine->system().postKey(event);
        return;
    }
    if (event.phase == engine::KeyPhase::up)
        native.cancelAlert(native.alerts().back().id);
}

void Shell::typeText(const std::string& text)
{
    m_engine->native().typeText(text);
}

void Shell::pressReturn()
{
    m_engine->native().pressReturn();
}

void Shell::suspend()
{
    // A second suspend without a resume in between posts nothing, so the app gets the two events
    // in turn.
    if (m_suspended)
        return;
    m_suspended = true;
    m_engine->system().post(engine::SystemEvent::applicationSuspend);
}

void Shell::resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    m_engine->system().post(engine::SystemEvent::applicationResume);
}

void Shell::screenshot(const std::string& name)
{
    // Writing a screenshot is the test's cost, not the app's.
    struct Timed {
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        Watchdog* watchdog;
        // Runs on the way out, whether the file was written or not, and has the watchdog leave out
        // the time since `started`.
        ~Timed()
        {
            if (watchdog)
                watchdog->leaveOut(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
    } timed { .watchdog = m_watchdog.get() };
    // What the screen shows now, not at the last frame.
    drawFrame(true);
    const auto file = m_options.screenshotsDir / (name + ".png");
    std::string error;
    if (m_screen->saveScreenshot(file, &error)) {
        m_engine->console().write("screenshot: " + file.string() + (m_app ? " shows " + m_app->context().director->shown() : ""));
    } else {
        ++m_failures;
        m_engine->console().write("ERROR: screenshot " + name + " not written: " + error);
    }
}

void Shell::setNetwork(const std::string& state)
{
    if (!m_fixedNetwork) {
        ++m_failures;
        m_engine->console().write("ERROR: network " + state + ": the network is the machine's own (give --network)");
        return;
    }
    // wifi gives true, false; mobile gives true, true; none gives false, false.
    m_fixedNetwork->state = { state != "none", state == "mobile" };
    m_engine->console().write("network: " + state);
}

void Shell::pressAlert(int button)
{
    auto& native = m_engine->native();
    const auto alerts = native.alerts();
    if (alerts.empty()) {
        m_engine->console().write("alert: none shown");
        return;
    }
    // `button` counts from 1 and must not be below it, which parseScript() sees to; button 2 is
    // buttons[1].
    if (static_cast<size_t>(button) > alerts.back().buttons.size()) {
        ++m_failures;
        m_engine->console().write("ERROR: alert " + std::to_string(button) + ": the alert \"" + alerts.back().title + "\" has " + std::to_string(alerts.back().buttons.size()) + " buttons");
        return;
    }
    m_engine->console().write("alert: " + alerts.back().buttons[static_cast<size_t>(button) - 1]);
    native.pressAlertButton(button);
}

void Shell::hold(const std::string& name)
{
    m_engine->console().write("hold: " + name);
    // The time is also written out in the message, so the two must change together. A release by
    // signal cancels this timer in the pump; without that it would fire later and count a failure
    // against a script that had already gone on.
    m_holdTimeout = m_engine->scheduler().after(holdTimeoutMs, [this, name] {
        ++m_failures;
        m_engine->console().write("ERROR: hold " + name + " not released within 60 s");
        m_script->release();
    });
}

void Shell::quit()
{
    finish();
}

}
