/*
 * Reads the steady clock for elapsed time and the system clock for Unix time, and converts between
 * Unix and local time through the C library.
 */
#include "engine/core/Clock.h"

#include <cstdlib>

namespace engine {

double RealClock::nowMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

double RealClock::wallSeconds() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::tm localTime(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t fromLocalTime(std::tm tm)
{
    // -1 makes mktime work out for itself whether daylight saving applies.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void setTimeZone(const std::string& tzName)
{
    setenv("TZ", tzName.c_str(), 1);
    tzset();
}

}
