#pragma once

// The programs the integration tests run: kalvo-cli, and kalvo-box-sim as the other end of
// the wire (support/BoxSimProcess.h), each a child process.

#include "support/BoxSimProcess.h"

#include <nlohmann/json.hpp>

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
