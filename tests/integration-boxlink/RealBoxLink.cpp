/*
 * Assembles the real engine for a test, with libcurl, system UDP and the real clock, over a
 * directory of its own under the system's temporary path. The constructor builds engine, loop,
 * parts and api in that order, each on the ones before it. Nothing moves by itself: replies and
 * timers are handled while a test is inside runUntil() or runFor().
 */
#include "RealBoxLink.h"

#include "engine/net/SystemUdp.h"

#include <unistd.h>

namespace boxlink {


RealBoxLink::RealBoxLink(std::string contentServer)
    : m_root(std::filesystem::temp_directory_path() / ("kalvo-boxlink-" + std::to_string(getpid())))
{
    // An earlier process with the same id may have left files here.
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "documents");
    std::filesystem::create_directories(m_root / "tmp");

    engine::Engine::Parts parts;
    parts.clock = std::make_unique<engine::RealClock>();
    parts.files = { .resourceDir = KALVO_ASSETS, .documentsDir = m_root / "documents", .temporaryDir = m_root / "tmp" };
    parts.makeHttp = [this](engine::Scheduler&) {
        auto http = std::make_unique<engine::CurlHttp>();
        // The engine takes ownership; this plain pointer stays for the loop and the tests, and is
        // valid only while the engine lives.
        m_http = http.get();
        return http;
    };
    parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::SystemUdp>(); };
    auto network = std::make_unique<engine::FixedNetwork>();
    m_network = network.get();
    parts.network = std::move(network);
    m_engine = std::make_unique<engine::Engine>(std::move(parts));
    m_engine->console().toStdout = false;
    m_loop = std::make_unique<engine::Loop>(m_engine->scheduler(), m_http);
    m_parts = std::make_unique<testsupport::BoxLinkParts>(*m_engine, std::move(contentServer));
    m_api = std::make_unique<kalvo::Api>(m_parts->services());
}

RealBoxLink::~RealBoxLink()
{
    // Users go before what they use, the engine last, and its files after it.
    m_api.reset();
    m_parts.reset();
    m_loop.reset();
    m_engine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

bool RealBoxLink::runUntil(const std::function<bool()>& done, double limitMs)
{
    const double end = m_engine->clock().nowMs() + limitMs;
    while (!done()) {
        if (m_engine->clock().nowMs() >= end)
            return false;
        // Frames wake the loop every 1/60 s, so the limit is kept even when nothing happens.
        m_loop->runOnce();
    }
    return true;
}

void RealBoxLink::runFor(double ms)
{
    // The condition is never met, so the limit alone ends the run.
    runUntil([] { return false; }, ms);
}

}
