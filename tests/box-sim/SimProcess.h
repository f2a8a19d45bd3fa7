#pragma once
// Starts kalvo-box-sim as a child process for a test and ends it (by its pid) afterwards.

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace boxsim::testing {

class SimProcess {
public:
    // Starts the emulator with the arguments (plus --log to a temporary file) and waits for
    // its "ready" line. Fails the test (ADD_FAILURE) when it does not come within 10 s.
    explicit SimProcess(std::vector<std::string> arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return m_ready; }
    // Addresses from the start-up lines: boxes in order, and the content server.
    const std::vector<std::string>& boxes() const { return m_boxes; }
    const std::string& content() const { return m_content; }
    std::string host(size_t box) const;
    int port(size_t box) const;
    int contentPort() const;

    // The request log so far, one JSON object per line.
    std::vector<nlohmann::json> log() const;

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_logPath;
    std::vector<std::string> m_boxes;
    std::string m_content;
};

// Arguments for boxes on free loopback ports, without search answers.
std::vector<std::string> loopbackArguments(int boxes, std::vector<std::string> extra = {});

}  // namespace boxsim::testing
