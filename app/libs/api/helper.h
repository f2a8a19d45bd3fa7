#pragma once

// The box-changed flag and the time helpers with which the guide lays out its days. Times are
// Unix seconds of the engine's wall clock, read in the local time zone, so tests can set both.
//
//   midnight of day d = now - (hours, minutes and seconds elapsed today) + d * 86400
//
// Day numbers count from today: 0 today, 1 tomorrow, -1 yesterday.

#include "engine/core/Clock.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

class Helper {
public:
    // The EPG download timestamp starts at the moment of construction (app start).
    explicit Helper(const engine::Clock& clock);

    // With true: sets the box-changed flag and returns true. Without: returns whether the flag
    // was set, and clears it.
    bool stbChanged(std::optional<bool> set = std::nullopt);

    // Sets the EPG download timestamp to the moment of a local date-and-time record.
    void updateEpgDownloadTimeStamp(const std::tm& localMoment);
    // The EPG download timestamp, as a local date-and-time record.
    const std::tm& returnEpgDownloadTime() const { return m_epgDownload; }
    // Day 0: the EPG download timestamp; any other day: midnight of that day.
    std::time_t getInitialTime(int day) const;
    // Day 0: 86400 - 3600 x hours - 60 x minutes of the EPG download timestamp; else 86400.
    int64_t getTimeToMidnight(int day) const;
    // Now, plus 86400 for day 1 and 172800 for day 2; now for every other day.
    std::time_t getCurrentTime(int day) const;
    // Sets the next-day mark to the coming local midnight.
    void setNextDay();
    // True once the current time is later than the next-day mark (also before any setNextDay).
    bool nextDayCheck() const;

    // The pieces of `text` between occurrences of the literal `delimiter`, empty ones included.
    // Throws std::invalid_argument("delimiter matches empty string!") for an empty delimiter.
    static std::vector<std::string> strsplit(std::string_view delimiter, std::string_view text);

    // The local midnight that begins day `day`.
    std::time_t midnightOf(int day) const;
    // The span of a day that the programme store asks the box for: for day 0 from the start of
    // the previous hour (midnight during the first hour) to midnight of day 1; for any other day
    // from its midnight for 86400 seconds.
    struct Window {
        std::time_t start = 0;
        std::time_t end = 0;
    };
    Window dayWindow(int day) const;
    // The start of the current hour.
    std::time_t startOfHour() const;

    const engine::Clock& clock() const { return m_clock; }

private:
    const engine::Clock& m_clock;
    bool m_stbChanged = false;
    std::tm m_epgDownload {};
    std::time_t m_nextDayMark = 0;
};

}
