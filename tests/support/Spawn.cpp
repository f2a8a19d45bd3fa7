#include "support/Spawn.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace testsupport {

namespace {

// This process's environment with the given variables set or replaced.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
{
    auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        for (const std::string& override : overrides)
            replaced = replaced || nameOf(override) == nameOf(variable);
        if (!replaced)
            merged.push_back(variable);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& string : strings)
        list.push_back(string.data());
    list.push_back(nullptr);
    return list;
}

}

pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    // Everything the child needs is built before fork: between fork and exec it may only make
    // async-signal-safe calls (a benchmark's HTTP client may hold the allocator's lock in another thread).
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = mergedEnvironment(options.environment);
    std::vector<char*> argumentList = pointers(arguments);
    std::vector<char*> environmentList = pointers(environment);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above; then no signal would ever come.
    if (getppid() != parent)
        _exit(127);
    if (options.standardInput >= 0)
        dup2(options.standardInput, STDIN_FILENO);
    if (options.standardOutput >= 0)
        dup2(options.standardOutput, STDOUT_FILENO);
    if (options.standardError >= 0)
        dup2(options.standardError, STDERR_FILENO);
    execvpe(argumentList[0], argumentList.data(), environmentList.data());
    _exit(127);
}

int terminate(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}
