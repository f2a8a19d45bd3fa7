#pragma once

// The programs the integration tests run: kalvo-cli, and kalvo-box-sim as the other end of
// the wire, each a child process ended by its own id.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct Finished {
    int status = -1; // exit status; -1 when the program did not end normally
    std::string out;
    std::string err;
    nlohmann::json json() const; // standard output read as JSON (null when it is not)
};

// Runs kalvo-cli with the arguments and waits for it.
Finished runCli(std::vector<std::string> args);
// Runs any program with the arguments and waits for it.
Finished runProgram(std::vector<std::string> argv, const std::vector<std::string>& environment = {});

// kalvo-box-sim, started with the arguments (plus its request log) and ready to answer.
class Emulator {
public:
    explicit Emulator(std::vector<std::string> args);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    bool ready() const { return m_ready; }
    // The request log so far, one object per request.
    std::vector<nlohmann::json> log() const;
    // Only the requests to one path.
    std::vector<nlohmann::json> requests(const std::string& path) const;
    // A GET on the content server's control interface (/_sim/...); the reply body.
    std::string control(const std::string& pathAndQuery) const;

private:
    pid_t m_pid = -1;
    bool m_ready = false;
    std::filesystem::path m_logPath;
};

// A fresh folder, removed with this.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
