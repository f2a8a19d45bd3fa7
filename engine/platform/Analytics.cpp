#include "engine/platform/Analytics.h"

#include "engine/platform/OwnFiles.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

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
    const nlohmann::json line = { { "time", m_clock.wallSeconds() }, { "key", m_key }, { "event", name } };
    // Appended to our own log only: never through a link planted in its place, never waiting
    // for a FIFO. A line that cannot be written is dropped.
    const int fd = openOwnFile(m_logFile, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return;
    writeAll(fd, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
    ::close(fd);
}

}
