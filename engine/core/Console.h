/*
 * Passes each written line on: to the kept list when keepLines is set, and then to the sink or,
 * only without a sink, to standard output.
 */
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The console: one line per write, to standard output by default. Tests keep the lines.
class Console {
public:
    void write(std::string_view line)
    {
        if (keepLines)
            lines.emplace_back(line);
        if (sink)
            sink(line);
        else if (toStdout) {
            // The length is passed because a string_view need not end in a null.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            // Stdout is fully buffered on a pipe; flushing shows each line at once.
            std::fflush(stdout);
        }
    }
    bool contains(std::string_view text) const
    {
        for (auto& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    bool toStdout = true;
    bool keepLines = false;
    std::vector<std::string> lines;
    std::function<void(std::string_view)> sink;
};

}
