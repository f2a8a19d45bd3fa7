/*
 * Runs the emulator as a child process and turns what it prints and logs into values. The
 * constructor spawns it with its standard output on a pipe, and readStartup takes the listeners'
 * addresses from that pipe until "ready". If any step fails, m_startupOutput says why and m_pid is
 * left without a process, so the destructor has none to end. The address getters split the stored
 * lines, while log() reads the log file afresh on every call and requests() filters its result.
 */
#include "support/BoxSimProcess.h"

#include "support/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::filesystem::path temporaryLogPath()
{
    std::string path = (std::filesystem::temp_directory_path() / "kalvo-box-sim-log-XXXXXX").string();
    // mkstemp writes the chosen name over the X's in this buffer and creates the file, so the name
    // stays taken until the emulator opens it.
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    close(fd);
    return path;
}

std::pair<std::string, int> split(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return { address, 0 };
    return { address.substr(0, colon), std::atoi(address.c_str() + colon + 1) };
}

std::string describeEnd(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 127 ? "it could not be run (status 127)" : "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "it was ended by signal " + std::to_string(WTERMSIG(status));
    return "it ended";
}

}

std::vector<std::string> emulatorArguments(std::vector<std::string> boxes, const std::vector<std::string>& settings, std::vector<std::string> extra)
{
    std::vector<std::string> arguments;
    for (std::string& box : boxes) {
        arguments.push_back("--box");
        arguments.push_back(std::move(box));
    }
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    for (std::string& argument : extra)
        arguments.push_back(std::move(argument));
    return arguments;
}

std::vector<std::string> loopbackArguments(int boxes, std::vector<std::string> extra)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < boxes; ++i) {
        arguments.push_back("--box");
        // Port 0 lets the system pick a free port, so the real one is known only from the start-up
        // lines.
        arguments.push_back("127.0.0.1:0");
    }
    for (std::string& argument : extra)
        arguments.push_back(std::move(argument));
    for (const char* argument : { "--content", "127.0.0.1:0", "--no-ssdp" })
        arguments.push_back(argument);
    return arguments;
}

BoxSimProcess::BoxSimProcess(std::vector<std::string> arguments, RequestLog requestLog)
{
    arguments.insert(arguments.begin(), BOX_SIM_PROGRAM);
    if (requestLog == RequestLog::kept) {
        m_logPath = temporaryLogPath();
        if (m_logPath.empty()) {
            m_startupOutput = "no temporary file for the request log: " + std::string(std::strerror(errno));
            return;
        }
        arguments.push_back("--log");
        arguments.push_back(m_logPath.string());
    }

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        m_startupOutput = "no pipe for kalvo-box-sim's output: " + std::string(std::strerror(errno));
        return;
    }
    m_pid = spawn(arguments, { .standardOutput = output[1] });
    if (m_pid < 0)
        m_startupOutput = "kalvo-box-sim could not be started: " + std::string(std::strerror(errno));
    // The parent's copy of the write end must go before reading starts: while it is open, an
    // emulator that died would give no end of output, and the wait would last the whole time-out.
    // It is closed only after errno has gone into the message above, as close may change it.
    close(output[1]);
    if (m_pid > 0)
        readStartup(output[0]);
    close(output[0]);
}

// Reads the start-up lines until "ready", the end of the output, or the time-out.
void BoxSimProcess::readStartup(int output)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + startTimeout;
    size_t parsed = 0;
    bool ended = false;
    while (!m_ready) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd { output, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue; // the time-out, or a signal: the deadline decides
        char buffer[512];
        const ssize_t size = read(output, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0) {
            ended = true;
            break;
        }
        m_startupOutput.append(buffer, static_cast<size_t>(size));
        for (auto end = m_startupOutput.find('\n', parsed); end != std::string::npos && !m_ready; end = m_startupOutput.find('\n', parsed)) {
            const std::string line = m_startupOutput.substr(parsed, end - parsed);
            parsed = end + 1;
            if (line == "ready")
                m_ready = true;
            else if (line.starts_with("box "))
                m_boxes.push_back(line.substr(4));
            else if (line.starts_with("content "))
                m_content = line.substr(8);
        }
    }
    if (m_ready)
        return;
    // Ended here and now, so that a test that goes on regardless meets no half-started emulator.
    const int status = terminate(m_pid);
    // The child has already been waited for, so its id may be reused; the destructor must not
    // signal it.
    m_pid = -1;
    if (!m_startupOutput.empty() && !m_startupOutput.ends_with('\n'))
        m_startupOutput += '\n';
    // After a time-out the status would only reflect the signal sent just above, so the message
    // gives the waiting time instead.
    m_startupOutput += std::string("kalvo-box-sim (") + BOX_SIM_PROGRAM + ") did not print \"ready\": "
        + (ended ? describeEnd(status) : "none within " + std::to_string(startTimeout.count()) + " s");
}

BoxSimProcess::~BoxSimProcess()
{
    if (m_pid > 0)
        terminate(m_pid);
    // Removed only once the emulator has ended, and through an error code, since a destructor must
    // not throw.
    if (!m_logPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_logPath, ignored);
    }
}

std::string BoxSimProcess::host(size_t box) const
{
    // Throws std::out_of_range for a box that was never announced, as after a failed start.
    return split(m_boxes.at(box)).first;
}

int BoxSimProcess::port(size_t box) const
{
    return split(m_boxes.at(box)).second;
}

int BoxSimProcess::contentPort() const
{
    return split(m_content).second;
}

std::vector<nlohmann::json> BoxSimProcess::log() const
{
    std::vector<nlohmann::json> entries;
    if (m_logPath.empty())
        return entries;
    std::ifstream in(m_logPath, std::ios::binary);
    const std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    // The emulator writes each entry with its newline; the text after the last one is an entry
    // still being written.
    for (size_t start = 0, end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        // With exceptions off, malformed JSON gives a discarded value, which is no object either,
        // so one check catches both cases.
        nlohmann::json entry = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        if (!entry.is_object())
            throw std::runtime_error("kalvo-box-sim's request log holds a line that is not a JSON object: " + text.substr(start, end - start));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<nlohmann::json> BoxSimProcess::requests(const std::string& path) const
{
    std::vector<nlohmann::json> matching;
    for (nlohmann::json& entry : log()) {
        if (entry.value("path", "") == path)
            matching.push_back(std::move(entry));
    }
    return matching;
}

}
