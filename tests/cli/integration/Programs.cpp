#include "Programs.h"

#include "support/Spawn.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace clitest {

nlohmann::json Finished::json() const
{
    return nlohmann::json::parse(out, nullptr, false);
}

Finished runProgram(std::vector<std::string> argv, const std::vector<std::string>& environment)
{
    Finished finished;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return finished;
    }
    const pid_t pid = testsupport::spawn(argv, { .standardOutput = out[1], .standardError = err[1], .environment = environment });
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        ADD_FAILURE() << "fork failed for " << argv.front();
        return finished;
    }
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* into[2] = { &finished.out, &finished.err };
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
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
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd); // poll failed
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

Finished runCli(std::vector<std::string> args)
{
    args.insert(args.begin(), KALVO_CLI_PROGRAM);
    return runProgram(std::move(args));
}

std::string control(const testsupport::BoxSimProcess& emulator, const std::string& pathAndQuery)
{
    httplib::Client client("http://" + emulator.content());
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
