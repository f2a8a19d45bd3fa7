#include "Programs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace clitest {

namespace {

pid_t spawn(std::vector<std::string> argv, int outFd, int errFd, const std::vector<std::string>& environment)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A test that dies takes its children with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0)
        dup2(errFd, STDERR_FILENO);
    for (const std::string& variable : environment)
        putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

}

nlohmann::json Finished::json() const
{
    return nlohmann::json::parse(out, nullptr, false);
}

Finished runProgram(std::vector<std::string> argv, const std::vector<std::string>& environment)
{
    Finished finished;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return finished;
    }
    const pid_t pid = spawn(std::move(argv), out[1], err[1], environment);
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* into[2] = { &finished.out, &finished.err };
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

Finished runCli(std::vector<std::string> args)
{
    args.insert(args.begin(), KALVO_CLI_PROGRAM);
    return runProgram(std::move(args));
}

Emulator::Emulator(std::vector<std::string> args)
{
    char path[] = "/tmp/kalvo-cli-test-log-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    m_logPath = path;
    args.insert(args.begin(), BOX_SIM_PROGRAM);
    args.push_back("--log");
    args.push_back(m_logPath);

    int out[2];
    if (pipe(out) != 0)
        return;
    m_pid = spawn(std::move(args), out[1], -1, {});
    close(out[1]);
    std::string lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_ready && std::chrono::steady_clock::now() < deadline) {
        pollfd fd { out[0], POLLIN, 0 };
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        lines.append(buffer, static_cast<size_t>(n));
        m_ready = lines.find("ready\n") != std::string::npos;
    }
    close(out[0]);
    if (!m_ready)
        ADD_FAILURE() << "kalvo-box-sim did not get ready: " << lines;
}

Emulator::~Emulator()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(m_logPath, ignored);
}

std::vector<nlohmann::json> Emulator::log() const
{
    std::vector<nlohmann::json> entries;
    std::ifstream in(m_logPath);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded())
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<nlohmann::json> Emulator::requests(const std::string& path) const
{
    std::vector<nlohmann::json> matching;
    for (nlohmann::json& entry : log()) {
        if (entry.value("path", "") == path)
            matching.push_back(std::move(entry));
    }
    return matching;
}

std::string Emulator::control(const std::string& pathAndQuery) const
{
    httplib::Client client("127.0.0.1", 8080);
    const auto reply = client.Get(pathAndQuery);
    return reply ? reply->body : std::string();
}

TemporaryFolder::TemporaryFolder()
{
    char path[] = "/tmp/kalvo-cli-test-XXXXXX";
    if (mkdtemp(path))
        m_path = path;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}


}
