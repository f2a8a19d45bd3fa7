#pragma once

// The programs the integration tests run: kalvo-cli, and kalvo-box-sim as the other end of
// the wire (support/BoxSimProcess.h), each a child process.

#include "support/BoxSimProcess.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/types.h>
#include <string>
#include <vector>

namespace clitest {

struct Finished {
    int status = -1; // exit status; -1 when the program did not end normally
    std::string out;
    std::string err;
    nlohmann::json json() const; // standard output read as JSON (null when it is not)
};

struct RunOptions {
    std::vector<std::string> environment; // "NAME=value" set in the child's
    std::string input;                    // what the child reads on standard input (then its end)
    int output = -1;                      // the child's standard output; -1: captured in `out`
    bool outputClosed = false;            // standard output a pipe that nobody reads any more
};

// A program started as a child, its standard output and error captured.
class RunningProgram {
public:
    RunningProgram(std::vector<std::string> argv, const RunOptions& options = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void signal(int number);
    // Waits for the end; what it wrote, and its exit status.
    Finished wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_waited = false;
};

// Runs kalvo-cli with the arguments and waits for it.
Finished runCli(std::vector<std::string> args, const RunOptions& options = {});
// Runs any program with the arguments and waits for it.
Finished runProgram(std::vector<std::string> argv, const RunOptions& options = {});

// A GET on the emulator's control interface (/_sim/... on its content server); the reply body.
std::string control(const testsupport::BoxSimProcess& emulator, const std::string& pathAndQuery);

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
