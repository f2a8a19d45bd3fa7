/*
 * Builds the platform's services in dependency order, passing earlier ones to those that need
 * them, hands touches on to the stage, and empties the stage before the services go.
 */
#include "engine/Engine.h"

namespace engine {

Engine::Engine(Parts parts)
    : m_clock(std::move(parts.clock))
    , m_files(std::move(parts.files))
    , m_device(std::move(parts.device))
{
    m_scheduler = std::make_unique<Scheduler>(*m_clock);
    m_transitions = std::make_unique<Transitions>(*m_scheduler);
    m_measurer = parts.measurer ? std::move(parts.measurer) : std::make_unique<EstimatingMeasurer>();
    m_stage = std::make_unique<Stage>();
    m_pictures = std::make_unique<PictureLoader>(m_console, std::move(parts.decodePicture), m_files.resourceDir);
    m_display = std::make_unique<Display>(*m_stage, *m_measurer, *m_pictures, m_files);
    m_native = std::make_unique<Native>(*m_display, *m_scheduler, *m_transitions);
    // Both factories must be set, as neither has a fallback: calling an empty std::function throws
    // std::bad_function_call.
    m_http = parts.makeHttp(*m_scheduler);
    m_udp = parts.makeUdp(*m_scheduler);
    m_network = parts.network ? std::move(parts.network) : std::make_unique<FixedNetwork>();
    m_sound = parts.sound ? std::move(parts.sound) : std::make_unique<Sound>();
    // With no documents directory the path stays empty, rather than becoming a bare
    // analytics.jsonl relative to the working directory.
    m_analytics = std::make_unique<Analytics>(*m_clock, m_files.documentsDir.empty() ? std::filesystem::path() : m_files.documentsDir / "analytics.jsonl");
}

Engine::~Engine()
{
    // Views and their listeners go before the services they use.
    m_stage->clear();
    m_stage->overlay().clear();
}

void Engine::touch(TouchPhase phase, double x, double y, int touchId)
{
    m_stage->dispatchTouch(phase, x, y, touchId, m_clock->nowMs());
}

}
