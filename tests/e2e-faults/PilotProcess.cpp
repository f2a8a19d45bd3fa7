/*
 * Starts the pilot program with a script and reads its output through one pipe, line by line,
 * until the pipe closes; only then is the child reaped and its exit status taken. Lines with known
 * prefixes drive the run: a hold calls the test back and then signals the pilot, the others fill
 * the result. Two separate helpers read a process's memory from /proc and make a plain HTTP
 * request.
 */
#include "e2e-faults/PilotProcess.h"

#include "support/Spawn.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PilotRunResult runPilot(const std::string& program, const PilotRunOptions& o, const std::string& script, const std::function<void(const std::string&, pid_t)>& onHold)
{
    std::filesystem::create_directories(o.root / "documents");
    std::filesystem::create_directories(o.screenshots);
    const auto scriptFile = o.root / "script.txt";
    std::ofstream(scriptFile) << script;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t pilot = spawn({ program, "--headless", "--device", o.device, "--platform", o.platform, "--network", o.network, "--content-server", "127.0.0.1:8080", "--documents",
                                  (o.root / "documents").string(), "--temp", (o.root / "tmp").string(), "--script", scriptFile.string(), "--screenshots", o.screenshots.string(),
                                  "--watchdog", std::to_string(static_cast<int>(o.watchdogMs)) },
        { .standardOutput = pipeFds[1], .standardError = pipeFds[1], .environment = { "SDL_AUDIODRIVER=dummy" } });
    // The parent's copy of the write end must go, or read would never report end of file after the
    // pilot exits.
    close(pipeFds[1]);

    PilotRunResult result;
    std::string pending;
    char buffer[4096];
    auto onLine = [&](const std::string& line) {
        result.console += line + "\n";
        if (line.starts_with("hold: ")) {
            onHold(line.substr(6), pilot);
            // Sent only after the handler returns, so whatever it changed is in place before the
            // script goes on.
            kill(pilot, SIGUSR1);
        } else if (line.starts_with("watchdog: ")) {
            result.slowTurns.push_back(line);
        } else if (line.starts_with("loop: ")) {
            const size_t at = line.find("longest ");
            // "longest " is 8 characters and stod stops after the number: "loop: longest 12.5 ms"
            // gives 12.5. A later such line replaces the value.
            if (at != std::string::npos)
                result.longestTurnMs = std::stod(line.substr(at + 8));
        }
    };
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        // A read may end mid-line: "hold: fi" stays in pending until "rst\n" arrives, then goes
        // out as one line.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pilot, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

long residentKib(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // stol skips the blanks after the colon and stops before the unit.
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    }
    return 0;
}

int httpGet(const std::string& host, int port, const std::string& target)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    timeval timeout { 5, 0 };
    // The limit holds for each recv, not for the whole reply.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int code = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            std::string reply;
            char buffer[1024];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<size_t>(n));
            // In "HTTP/1.0 200 OK" the code takes offsets 9 to 11, hence at least 12 bytes.
            if (reply.starts_with("HTTP/1.") && reply.size() >= 12)
                code = std::atoi(reply.c_str() + 9);
        }
    }
    close(fd);
    return code;
}

}
