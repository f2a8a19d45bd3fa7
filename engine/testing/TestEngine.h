#pragma once

#include "engine/Engine.h"
#include "engine/net/ScriptedHttp.h"
#include "engine/net/ScriptedUdp.h"

#include <filesystem>
#include <memory>

namespace engine {

class FontLibrary;

// An engine for unit tests: virtual clock, scripted HTTP and UDP, a fixed network state, a
// recording sound, fresh documents and temporary folders (removed with the engine), and the
// console kept in memory. A picture of the app's own art (the resource folder) that is missing
// throws std::runtime_error from where it is loaded.
class TestEngine {
public:
    struct Options {
        DeviceInfo device;
        double wallSeconds = 1768478400.0; // 2026-01-15 12:00 UTC
        std::filesystem::path resourceDir; // default: the build's assets
        bool realFonts = false; // measure texts with the installed fonts (engine/render/Fonts.h)
    };

    TestEngine();
    explicit TestEngine(Options options);
    ~TestEngine();

    Engine& engine() { return *m_engine; }
    Engine* operator->() { return m_engine.get(); }
    VirtualClock& clock() { return *m_clock; }
    ScriptedHttp& http() { return *m_http; }
    ScriptedUdp& udp() { return *m_udp; }
    FixedNetwork& network() { return *m_network; }
    // The real fonts, when Options::realFonts asked for them; null otherwise.
    FontLibrary* fonts() { return m_fonts; }

    // Moves virtual time forward, firing everything due on the way.
    void advance(double ms) { m_engine->scheduler().advance(ms); }
    // Sets the wall clock (Unix seconds) without moving monotonic time.
    void setWallTime(double seconds) { m_clock->setWallSeconds(seconds); }

    // Finger helpers in content coordinates; drag moves in steps of one frame.
    void down(double x, double y, int id = 0) { m_engine->touch(TouchPhase::began, x, y, id); }
    void move(double x, double y, int id = 0) { m_engine->touch(TouchPhase::moved, x, y, id); }
    void up(double x, double y, int id = 0) { m_engine->touch(TouchPhase::ended, x, y, id); }
    void tap(double x, double y);
    void drag(double x1, double y1, double x2, double y2, double ms, bool lift = true);

private:
    std::filesystem::path m_root;
    VirtualClock* m_clock = nullptr;
    ScriptedHttp* m_http = nullptr;
    ScriptedUdp* m_udp = nullptr;
    FixedNetwork* m_network = nullptr;
    FontLibrary* m_fonts = nullptr;
    std::unique_ptr<Engine> m_engine;
};

}
