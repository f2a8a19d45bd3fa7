#pragma once

// kalvo-box-sim as a child process of a test or a benchmark: started with its arguments, ready
// once it has printed "ready", ended with this object (SIGTERM, then waited for by its own id).
// It knows nothing of GoogleTest: a test checks
//     ASSERT_TRUE(sim.ready()) << sim.startupOutput();

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class BoxSimProcess {
public:
    // Whether the emulator writes its request log (--log to a temporary file, removed with this).
    // Benchmarks that do not read it run without, as writing it costs time on every request.
    enum class RequestLog { kept, none };

    static constexpr std::chrono::seconds startTimeout { 10 };

    // Starts the emulator with the arguments and waits up to startTimeout for its "ready" line.
    // When it does not come, the emulator is ended at once and ready() is false.
    explicit BoxSimProcess(std::vector<std::string> arguments, RequestLog requestLog = RequestLog::kept);
    ~BoxSimProcess();
    BoxSimProcess(const BoxSimProcess&) = delete;
    BoxSimProcess& operator=(const BoxSimProcess&) = delete;

    bool ready() const { return m_ready; }
    // What the emulator printed on its standard output while starting, and, when it did not
    // get ready, how it ended: the message for a failed start. (Its standard error is this
    // process's, so its own complaint stands just above.)
    const std::string& startupOutput() const { return m_startupOutput; }

    // The listeners' addresses, "HOST:PORT", from the start-up lines: the boxes in the order of
    // their --box arguments, and the content server (empty without one).
    const std::vector<std::string>& boxes() const { return m_boxes; }
    const std::string& content() const { return m_content; }
    std::string host(size_t box) const;
    int port(size_t box) const;
    int contentPort() const;

    // The request log so far, one object per request in the order they arrived; empty with
    // RequestLog::none. A line still being written is left for the next call.
    std::vector<nlohmann::json> log() const;
    // Only the requests to one path ("*" for the search).
    std::vector<nlohmann::json> requests(const std::string& path) const;

private:
    void readStartup(int output);

    pid_t m_pid = -1;
    bool m_ready = false;
    std::string m_startupOutput;
    std::filesystem::path m_logPath;
    std::vector<std::string> m_boxes;
    std::string m_content;
};

// Arguments for the given boxes ("127.0.0.2:80,fault=..."), then the `settings` a suite runs its
// emulators with (the content server and the like), then a test's own `extra`.
std::vector<std::string> emulatorArguments(std::vector<std::string> boxes, const std::vector<std::string>& settings, std::vector<std::string> extra = {});

// Arguments for that many boxes and the content server on free loopback ports, without search
// answers (nothing multicast, so no private network is needed), with the extra ones in between.
std::vector<std::string> loopbackArguments(int boxes, std::vector<std::string> extra = {});

}
