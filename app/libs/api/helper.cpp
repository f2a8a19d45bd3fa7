/*
 * Works out local-time boundaries from the clock it is given: midnights, hour starts and day
 * windows, with day 0 as today. For day 0, getInitialTime and getTimeToMidnight use the recorded
 * download moment instead of the clock, so their results change only with
 * updateEpgDownloadTimeStamp.
 */
#include "app/libs/api/helper.h"

#include <stdexcept>

namespace kalvo {

namespace {

int64_t secondsIntoDay(const std::tm& tm) { return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec; }

}

Helper::Helper(const engine::Clock& clock)
    : m_clock(clock)
    , m_epgDownload(engine::localTime(clock.wallTime()))
{
}

// True raises the flag; false or no value reads it and clears it, so a change is seen by one
// reader only.
bool Helper::stbChanged(std::optional<bool> set)
{
    if (set.value_or(false)) {
        m_stbChanged = true;
        return true;
    }
    const bool was = m_stbChanged;
    m_stbChanged = false;
    return was;
}

void Helper::updateEpgDownloadTimeStamp(const std::tm& localMoment)
{
    // Normalised, so that the record's fields are those of a real moment.
    m_epgDownload = engine::localTime(engine::fromLocalTime(localMoment));
}

std::time_t Helper::getInitialTime(int day) const
{
    if (day == 0)
        return engine::fromLocalTime(m_epgDownload);
    return midnightOf(day);
}

int64_t Helper::getTimeToMidnight(int day) const
{
    // Counts to the minute: 22:30:15 gives 86400 - 79200 - 1800 = 5400.
    if (day == 0)
        return 86400 - 3600 * m_epgDownload.tm_hour - 60 * m_epgDownload.tm_min;
    return 86400;
}

// Only days 1 and 2 are shifted; any other number gives the present moment.
std::time_t Helper::getCurrentTime(int day) const
{
    const std::time_t now = m_clock.wallTime();
    if (day == 1)
        return now + 86400;
    if (day == 2)
        return now + 172800;
    return now;
}

void Helper::setNextDay()
{
    std::tm tm = engine::localTime(m_clock.wallTime());
    tm.tm_mday += 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    m_nextDayMark = engine::fromLocalTime(tm);
}

// Strictly later: at the mark itself the next day has not yet begun.
bool Helper::nextDayCheck() const { return m_clock.wallTime() > m_nextDayMark; }

std::vector<std::string> Helper::strsplit(std::string_view delimiter, std::string_view text)
{
    // An empty delimiter would be found at the same place again and again, and the loop would not
    // end.
    if (delimiter.empty())
        throw std::invalid_argument("delimiter matches empty string!");
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(delimiter, from);
        if (at == std::string_view::npos) {
            // The remainder is added even when empty: "a,,b" gives "a", "" and "b", and an empty
            // text gives one empty piece.
            pieces.emplace_back(text.substr(from));
            return pieces;
        }
        pieces.emplace_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
}

std::time_t Helper::midnightOf(int day) const
{
    const std::time_t now = m_clock.wallTime();
    return now - secondsIntoDay(engine::localTime(now)) + static_cast<std::time_t>(day) * 86400;
}

std::time_t Helper::startOfHour() const
{
    const std::time_t now = m_clock.wallTime();
    const std::tm tm = engine::localTime(now);
    return now - tm.tm_min * 60 - tm.tm_sec;
}

Helper::Window Helper::dayWindow(int day) const
{
    if (day != 0) {
        const std::time_t start = midnightOf(day);
        return { start, start + 86400 };
    }
    const std::time_t now = m_clock.wallTime();
    const std::tm tm = engine::localTime(now);
    // Today starts one full hour before the current one: at 14:25:10 the window opens at 13:00.
    // During the first hour it opens at midnight, so as not to reach into yesterday.
    const std::time_t start = tm.tm_hour == 0 ? midnightOf(0) : now - tm.tm_min * 60 - tm.tm_sec - 3600;
    return { start, midnightOf(1) };
}

}
