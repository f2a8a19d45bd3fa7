/*
 * Builds a whole Engine on substitute parts in a folder of its own, and turns finger gestures into
 * touch calls on it. The constructor hands each part over to the engine but keeps raw pointers to
 * those the tests steer, so these pointers hold just as long as the engine lives. A drag also
 * moves virtual time, while a tap takes none.
 */
#include "engine/testing/TestEngine.h"

#include "engine/render/Fonts.h"
#include "engine/render/PictureFiles.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace engine {

namespace {

std::filesystem::path freshFolder()
{
    static std::atomic<int> counter { 0 };
    // The process id keeps test programs running at once apart, the counter the engines within
    // one; a folder left under a reused id is emptied next.
    auto path = std::filesystem::temp_directory_path() / ("kalvo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "documents");
    std::filesystem::create_directories(path / "tmp");
    return path;
}

}

TestEngine::TestEngine()
    : TestEngine(Options {})
{
}

TestEngine::TestEngine(Options options)
    : m_root(freshFolder())
{
    Engine::Parts parts;
    auto clock = std::make_unique<VirtualClock>(options.wallSeconds);
    m_clock = clock.get();
    parts.clock = std::move(clock);
    parts.files.documentsDir = m_root / "documents";
    parts.files.temporaryDir = m_root / "tmp";
#ifdef KALVO_ASSETS
    parts.files.resourceDir = options.resourceDir.empty() ? std::filesystem::path(KALVO_ASSETS) : options.resourceDir;
#else
    parts.files.resourceDir = options.resourceDir;
#endif
    parts.device = options.device;
    parts.decodePicture = decodePictureFile;
    // m_http and m_udp stay null until the engine calls these factories.
    parts.makeHttp = [this](Scheduler& s) {
        auto http = std::make_unique<ScriptedHttp>(s);
        m_http = http.get();
        return http;
    };
    parts.makeUdp = [this](Scheduler&) {
        auto udp = std::make_unique<ScriptedUdp>();
        m_udp = udp.get();
        return udp;
    };
    auto network = std::make_unique<FixedNetwork>();
    m_network = network.get();
    parts.network = std::move(network);
    if (options.realFonts) {
        // Measured at the device's own pixel size over the default 320 × 480 content area.
        const double pixelsPerUnit = std::min(options.device.pixelWidth / 320.0, options.device.pixelHeight / 480.0);
        // A device of 640 × 1136 pixels gives min(2.0, 2.37) = 2.0; a size of zero falls back to
        // 2.0.
        auto fonts = std::make_unique<FontLibrary>(pixelsPerUnit > 0 ? pixelsPerUnit : 2.0, std::vector<std::filesystem::path> { parts.files.resourceDir });
        m_fonts = fonts.get();
        parts.measurer = std::move(fonts);
    }
    m_engine = std::make_unique<Engine>(std::move(parts));
    m_engine->console().toStdout = false;
    m_engine->console().keepLines = true;
    // Tests run with the built art: a picture of it that is missing is a fault of the build or
    // of a name in the app, never a placeholder to draw. Thrown, it fails the test that met it.
    m_engine->pictures().onMissingArt = [](const std::string& file) {
        throw std::runtime_error("a picture of the app's own art is missing: " + file + " (is the art built, and the name in art/pictures.tsv?)");
    };
    if (m_fonts)
        m_fonts->log = [this](std::string_view line) { m_engine->console().write(line); };
}

TestEngine::~TestEngine()
{
    // The engine goes first, while its folders still exist; the error code keeps the removal from
    // throwing out of a destructor.
    m_engine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void TestEngine::tap(double x, double y)
{
    down(x, y);
    up(x, y);
}

void TestEngine::drag(double x1, double y1, double x2, double y2, double ms, bool lift)
{
    down(x1, y1);
    // Rounded up, so no step outlasts a frame: were a frame 20 ms, 50 ms would make 3 steps. At
    // least one step avoids dividing by zero.
    const int steps = std::max(1, static_cast<int>(std::ceil(ms / Scheduler::framePeriodMs)));
    for (int i = 1; i <= steps; ++i) {
        advance(ms / steps);
        const double f = static_cast<double>(i) / steps;
        move(x1 + (x2 - x1) * f, y1 + (y2 - y1) * f);
    }
    // Without the lift the finger stays down at the end point, and the caller ends the touch with
    // up().
    if (lift)
        up(x2, y2);
}

}
