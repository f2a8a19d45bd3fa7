#include "engine/platform/Analytics.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace engine {

void Analytics::init(const std::string& applicationKey)
{
    if (m_key.empty())
        m_key = applicationKey;
}

void Analytics::logEvent(const std::string& name)
{
    if (m_key.empty())
        return;
    events.push_back(name);
    if (m_logFile.empty())
        return;
    nlohmann::json line = { { "time", m_clock.wallSeconds() }, { "key", m_key }, { "event", name } };
    std::ofstream out(m_logFile, std::ios::app);
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}
