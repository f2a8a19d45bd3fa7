#include "tools/cli/Session.h"

#include "engine/core/Loop.h"
#include "engine/net/CurlHttp.h"
#include "engine/net/SystemUdp.h"
#include "engine/platform/UserFolders.h"

#include <cstdio>

namespace kalvo::cli {

Session::Session(const Globals& globals, SaveData saved, const std::string& box)
    : m_box(box)
{
    engine::Engine::Parts parts;
    parts.clock = std::make_unique<engine::RealClock>();
    parts.files = engine::Files { .resourceDir = {}, .documentsDir = globals.documents, .temporaryDir = engine::defaultTemporaryDir() };
    parts.makeHttp = [this, &globals](engine::Scheduler&) {
        auto curl = std::make_unique<engine::CurlHttp>();
        m_curl = curl.get();
        auto watched = std::make_unique<WatchedHttp>(std::move(curl), globals.timeoutMs.value_or(defaultTimeoutMs), globals.timeoutMs.has_value());
        m_http = watched.get();
        return watched;
    };
    parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::SystemUdp>(); };
    // The Wi-Fi check is the phone's: a computer on a cable is as good as one on Wi-Fi, and a
    // failed check would clear the app's active box.
    parts.network = std::make_unique<engine::FixedNetwork>(engine::NetworkState { .connected = true, .mobile = false });
    m_engine = std::make_unique<engine::Engine>(std::move(parts));

    engine::Console& console = m_engine->console();
    console.toStdout = false;

    AppConfig config;
    if (globals.contentServer)
        config.contentServer = *globals.contentServer;
    m_context = std::make_unique<AppContext>(*m_engine, config);
    m_context->saveData = std::move(saved);
    // The Box link takes its box from the saved active one when it is made; the saved choice
    // is put back at once, so no save can write the command's box as the app's active one.
    const std::string active = m_context->saveData.stbActive;
    if (!box.empty())
        m_context->saveData.stbActive = box;
    m_context->api = std::make_unique<Api>(*m_context);
    m_context->saveData.stbActive = active;

    m_loop = std::make_unique<engine::Loop>(m_engine->scheduler(), m_curl);

    // From here on: the context's own start (it finds none of the app's pictures, which a
    // command line has no use for) is not worth telling.
    if (globals.verbose) {
        console.sink = [](std::string_view line) {
            std::fprintf(stderr, "  | %.*s\n", static_cast<int>(line.size()), line.data());
        };
    }
}

Session::~Session()
{
    // The Box link cancels what it started while the engine it uses is still there.
    m_context->api.reset();
    m_context.reset();
    m_loop.reset();
}

double Session::nowMs() const
{
    return m_engine->clock().nowMs();
}

void Session::run(const std::function<bool()>& done)
{
    while (!m_interrupted && !(done && done())) {
        if (m_http->inFlight() == 0 && m_engine->scheduler().timerCount() == 0)
            return;
        m_loop->runOnce();
    }
}

void Session::interrupt()
{
    m_interrupted = true;
    if (m_loop)
        m_loop->wake();
}

}
