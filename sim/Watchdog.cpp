#include "sim/Watchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sim {

Watchdog::Watchdog(double limitMs)
    : m_limitMs(limitMs)
    // Opened on the loop's thread, the one it measures.
    , m_schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
{
}

Watchdog::~Watchdog()
{
    if (m_schedstat >= 0)
        ::close(m_schedstat);
}

Watchdog::Schedule Watchdog::schedule() const
{
    // "<time on a CPU> <time waiting for one> <time slices>", in nanoseconds.
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    char text[96];
    const ssize_t got = m_schedstat >= 0 ? ::pread(m_schedstat, text, sizeof text - 1, 0) : -1;
    if (got <= 0)
        return { .blocks = usage.ru_nvcsw, .pageReads = usage.ru_majflt };
    text[got] = '\0';
    char* end = nullptr;
    const double onCpu = static_cast<double>(std::strtoull(text, &end, 10)) / 1e6;
    return { onCpu, static_cast<double>(std::strtoull(end, nullptr, 10)) / 1e6, usage.ru_nvcsw, usage.ru_majflt };
}

void Watchdog::turnStarted()
{
    m_atStart = schedule();
    m_leftOutMs = 0;
}

std::string Watchdog::turnEnded(double workMs)
{
    const Schedule atEnd = schedule();
    const double ms = std::max(0.0, workMs - m_leftOutMs - (atEnd.waitingMs - m_atStart.waitingMs));
    ++m_turns;
    m_longestMs = std::max(m_longestMs, ms);
    if (ms <= m_limitMs)
        return {};
    // What the turn spent its time on, for whoever reads the line: its CPU time (where known), how
    // often it waited on something, and the pages it had to read from disk.
    char line[192];
    int length = std::snprintf(line, sizeof line, "watchdog: a turn of the loop took %.1f ms (", ms);
    if (m_schedstat >= 0)
        length += std::snprintf(line + length, sizeof line - length, "%.1f ms on a CPU, ", atEnd.onCpuMs - m_atStart.onCpuMs);
    std::snprintf(line + length, sizeof line - length, "blocked %ld times, %ld pages read)", atEnd.blocks - m_atStart.blocks, atEnd.pageReads - m_atStart.pageReads);
    return line;
}

std::string Watchdog::summary() const
{
    char line[96];
    std::snprintf(line, sizeof line, "loop: %ld turns, the longest %.1f ms", m_turns, m_longestMs);
    return line;
}

}
