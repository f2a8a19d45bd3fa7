#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace engine {

// Monotonic milliseconds for timers, transitions and frames, and the wall time for the
// programme guide. The real clock runs the app; the virtual clock runs tests, where time only
// moves when the scheduler advances it.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since the clock was made; never goes back.
    virtual double nowMs() const = 0;
    // Unix time in seconds, with fractions.
    virtual double wallSeconds() const = 0;
    // Whole Unix seconds.
    std::time_t wallTime() const { return static_cast<std::time_t>(wallSeconds()); }
};

class RealClock final : public Clock {
public:
    RealClock() : m_start(std::chrono::steady_clock::now()) {}
    double nowMs() const override;
    double wallSeconds() const override;

private:
    std::chrono::steady_clock::time_point m_start;
};

class VirtualClock final : public Clock {
public:
    // Starts at monotonic 0 and at the given wall time (default: 2026-01-15 12:00 UTC).
    explicit VirtualClock(double wallSecondsAtZero = 1768478400.0) : m_wallAtZero(wallSecondsAtZero) {}

    double nowMs() const override { return m_nowMs; }
    double wallSeconds() const override { return m_wallAtZero + m_nowMs / 1000.0; }

    // Only the scheduler moves time forward, so that due timers fire on the way.
    void setNowMs(double ms) { m_nowMs = ms; }
    // Sets the wall time that corresponds to the current monotonic time.
    void setWallSeconds(double seconds) { m_wallAtZero = seconds - m_nowMs / 1000.0; }

private:
    double m_nowMs = 0;
    double m_wallAtZero;
};

// Local calendar time of a Unix time, in the process's time zone.
std::tm localTime(std::time_t t);
// Unix time of a local calendar time (normalises out-of-range fields, as mktime does).
std::time_t fromLocalTime(std::tm tm);
// Selects the process's time zone by its TZ name ("Europe/Warsaw", "UTC"); for tests and tools.
void setTimeZone(const std::string& tzName);

}
