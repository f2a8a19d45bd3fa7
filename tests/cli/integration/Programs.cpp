/*
 * Runs programs as child processes over pipes and collects what they write and how they end.
 * Constructing a RunningProgram starts the child and hands it its whole input; wait() then reads
 * both streams to their end before it reaps the child, and runProgram and runCli do the two in one
 * call. A descriptor of -1 marks a stream that is not captured or is already closed.
 */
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

RunningProgram::RunningProgram(std::vector<std::string> argv, const RunOptions& options)
{
    int out[2] = { -1, -1 }, err[2], in[2] = { -1, -1 };
    const bool capture = options.output < 0 && !options.outputClosed;
    if ((capture || options.outputClosed) && pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    if (options.outputClosed) {
        close(out[0]);
        out[0] = -1;
    }
    m_pid = testsupport::spawn(argv, { .standardInput = in[0], .standardOutput = options.output >= 0 ? options.output : out[1], .standardError = err[1], .environment = options.environment });
    close(in[0]);
    // The parent's copies of the write ends must go, or wait() would never see the end of either
    // stream.
    if (out[1] >= 0)
        close(out[1]);
    close(err[1]);
    // The input is small: it fits in the pipe, so writing it cannot wait for the child.
    if (!options.input.empty() && write(in[1], options.input.data(), options.input.size()) != static_cast<ssize_t>(options.input.size()))
        ADD_FAILURE() << "the input did not fit in the pipe";
    close(in[1]);
    m_out = out[0];
    m_err = err[0];
    if (m_pid < 0)
        ADD_FAILURE() << "fork failed for " << argv.front();
}

RunningProgram::~RunningProgram()
{
    if (!m_waited)
        wait();
}

void RunningProgram::signal(int number)
{
    // kill with -1 would signal every process within reach, so a child that never started is
    // skipped.
    if (m_pid > 0)
        kill(m_pid, number);
}

Finished RunningProgram::wait()
{
    Finished finished;
    m_waited = true;
    // Both pipes are polled together: were they read one after the other, the child could block on
    // the full one while this waits on the other. poll skips a descriptor of -1.
    pollfd fds[2] = { { m_out, POLLIN, 0 }, { m_err, POLLIN, 0 } };
    std::string* into[2] = { &finished.out, &finished.err };
    int open = (m_out >= 0) + (m_err >= 0);
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can come with bytes still unread, so the pipe is closed only once read
            // returns no more.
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
    while (m_pid > 0 && waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 3 gives 3; one killed by a signal gives -1.
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

Finished runProgram(std::vector<std::string> argv, const RunOptions& options)
{
    return RunningProgram(std::move(argv), options).wait();
}

Finished runCli(std::vector<std::string> args, const RunOptions& options)
{
    args.insert(args.begin(), KALVO_CLI_PROGRAM);
    return runProgram(std::move(args), options);
}

std::string control(const testsupport::BoxSimProcess& emulator, const std::string& pathAndQuery)
{
    httplib::Client client("http://" + emulator.content());
    const auto reply = client.Get(pathAndQuery);
    return reply ? reply->body : std::string();
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the name it chose over the X's, so this must be a writable array.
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
