/*
 * Runs the emulator as a child process and learns from its output where it listens. The
 * constructor starts the program with a temporary log file, then collects the box and content
 * addresses it prints until "ready" appears or ten seconds pass. The accessors split those
 * addresses into host and port on request. log() reads the file afresh on each call, so it shows
 * what has been written up to then. The destructor stops the child, waits for it and deletes the
 * log.
 */
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace boxsim::testing {

namespace {

std::string temporaryLogPath() {
    char path[] = "/tmp/box-sim-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

std::pair<std::string, int> split(const std::string& address) {
    const auto colon = address.rfind(':');
    return {address.substr(0, colon), std::atoi(address.c_str() + colon + 1)};
}

}  // namespace

std::vector<std::string> loopbackArguments(int boxes, std::vector<std::string> extra) {
    std::vector<std::string> arguments;
    for (int i = 0; i < boxes; ++i) {
        arguments.push_back("--box");
        arguments.push_back("127.0.0.1:0");
    }
    // Extra arguments come after the loopback boxes, so a "--box" among them gets the next index.
    for (std::string& argument : extra) arguments.push_back(std::move(argument));
    for (const char* argument : {"--content", "127.0.0.1:0", "--no-ssdp"}) arguments.push_back(argument);
    return arguments;
}

SimProcess::SimProcess(std::vector<std::string> arguments) : m_logPath(temporaryLogPath()) {
    arguments.insert(arguments.begin(), BOX_SIM_PROGRAM);
    arguments.push_back("--log");
    arguments.push_back(m_logPath);

    int output[2];
    if (pipe(output) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // If the test dies, the emulator goes with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output copied from the test program. It is
        // reached when execv fails.
        _exit(127);
    }
    // With the parent's write end closed, read() returns 0 as soon as the child dies, and the loop
    // ends without waiting for the deadline.
    close(output[1]);

    // Read the start-up lines until "ready".
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_ready && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{output[0], POLLIN, 0};
        // Waking every 100 ms lets the loop check the deadline while the child is silent.
        if (poll(&fd, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t size = read(output[0], buffer, sizeof buffer);
        if (size <= 0) break;
        pending.append(buffer, static_cast<size_t>(size));
        // A read may end in the middle of a line or bring several; the unfinished rest stays in
        // pending for the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "ready") m_ready = true;
            else if (line.starts_with("box ")) m_boxes.push_back(line.substr(4));
            else if (line.starts_with("content ")) m_content = line.substr(8);
        }
    }
    close(output[0]);
    if (!m_ready) ADD_FAILURE() << "kalvo-box-sim did not become ready";
}

SimProcess::~SimProcess() {
    // After a failed fork the id is -1, and kill(-1) would signal every process the user may
    // reach.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Collects the child's exit status, so no zombie is left and the log is no longer being
    // written when it is deleted.
    waitpid(m_pid, &status, 0);
    unlink(m_logPath.c_str());
}

std::string SimProcess::host(size_t box) const { return split(m_boxes.at(box)).first; }
int SimProcess::port(size_t box) const { return split(m_boxes.at(box)).second; }
int SimProcess::contentPort() const { return split(m_content).second; }

std::vector<nlohmann::json> SimProcess::log() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(m_logPath);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

}  // namespace boxsim::testing
