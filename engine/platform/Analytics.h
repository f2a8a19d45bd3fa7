#pragma once

#include "engine/core/Clock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// Records named usage events, one JSON line each ({"time", "key", "event"}), in a local log.
class Analytics {
public:
    Analytics(const Clock& clock, std::filesystem::path logFile) : m_clock(clock), m_logFile(std::move(logFile)) {}

    // Only the first call counts; events before it are dropped.
    void init(const std::string& applicationKey);
    void logEvent(const std::string& name);

    bool isInitialised() const { return !m_key.empty(); }
    const std::string& applicationKey() const { return m_key; }
    std::vector<std::string> events;

private:
    const Clock& m_clock;
    std::filesystem::path m_logFile;
    std::string m_key;
};

}
