#pragma once

// Starting a program as a child process of a test or a benchmark, so that it never outlives it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct SpawnOptions {
    int standardInput = -1; // the child's standard input; -1 keeps this process's
    int standardOutput = -1; // the child's standard output; -1 keeps this process's
    int standardError = -1; // the child's standard error; -1 keeps this process's
    std::vector<std::string> environment; // "NAME=value", set or replaced in the child's environment
};

// Starts argv[0] (looked up on PATH when it has no slash) with the arguments. The child gets
// SIGTERM when the thread that started it ends; open pipes to it with O_CLOEXEC, or it inherits
// their other ends too. Returns its process id, which the caller waits for (-1 when fork
// failed). A program that cannot be run ends at once with status 127.
pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Sends SIGTERM to the child and waits for it; its wait status.
int terminate(pid_t child);

}
