#pragma once

#include <string>

namespace sim {

// The loop's watchdog (--watchdog MS): times each turn's work and reports the long ones, for the
// fault runs that check the app never stalls.
//
// A turn's time is what the app made it take: the time the kernel kept the loop waiting for a CPU
// while it was ready to run (another program's work on a loaded machine) is left out, where the
// kernel tells it (/proc/thread-self/schedstat), and so is the time the run's own screenshots took.
// Blocking in a call still counts, as the app's own doing.
class Watchdog {
public:
    explicit Watchdog(double limitMs);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // At the start of a turn's work.
    void turnStarted();
    // At its end, with the wall time its work took; returns the line to print when the turn was
    // longer than the limit, else an empty text.
    std::string turnEnded(double workMs);
    // Time spent on something of the test's in this turn (a screenshot), left out of it.
    void leaveOut(double ms) { m_leftOutMs += ms; }
    // "loop: N turns, the longest M ms", for the end of the run.
    std::string summary() const;
    double longestMs() const { return m_longestMs; }

private:
    // This thread's time on a CPU and waiting on the run queue so far, in ms (0 where not
    // known), and how often it has blocked and read a page from disk.
    struct Schedule {
        double onCpuMs = 0;
        double waitingMs = 0;
        long blocks = 0;
        long pageReads = 0;
    };
    Schedule schedule() const;

    double m_limitMs;
    int m_schedstat = -1;
    Schedule m_atStart;
    double m_leftOutMs = 0;
    long m_turns = 0;
    double m_longestMs = 0;
};

}
