#pragma once
// The programme guide that every emulated box serves: a channel list and programmes generated
// on demand from a seed, so that the same channel and time always give the same programmes,
// whatever range is asked for, and asking costs microseconds rather than memory.
//
// Each channel's day runs from 05:00 local time to 05:00 the next day (a broadcast day); its
// programmes fill it without gaps. Programme data exists for a window of local days around
// today (by default two days back to four ahead), which moves as the days go by.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace boxsim {

enum class Genre { general,
    news,
    film,
    series,
    sport,
    kids,
    documentary,
    music,
    lifestyle };

struct Channel {
    std::string id;
    int zap = 0;
    std::string name;
    Genre genre = Genre::general;
    bool hasLogo = true;
    int index = 0; // position in the channel list
};

struct Programme {
    long long startTime = 0; // Unix seconds
    long long endTime = 0;
    long long eventId = 0;
    std::string_view name; // titles and genres are static texts
    std::string_view subcategory;
    std::string description; // empty: the box leaves the member out
    std::string episodeNum;  // "season.episode" for series, else empty (left out)
};

struct GuideSettings {
    int channels = 40;
    int daysBack = 2;
    int daysAhead = 4;
    uint64_t seed = 1;
    bool hostileIds = false; // add channels whose ids try to escape paths and queries
};

class Guide {
public:
    explicit Guide(const GuideSettings& settings);
    Guide(const Guide&) = delete; // the index points into the channel list
    Guide& operator=(const Guide&) = delete;

    const std::vector<Channel>& channels() const { return m_channels; }
    const Channel* channel(std::string_view id) const;

    // Every programme of the channel that overlaps [from, to), ordered by start. Ranges longer
    // than a year are cut to a year.
    std::vector<Programme> programmes(const Channel& channel, long long from, long long to) const;

    // The programme of the channel that starts exactly at the given second, if any.
    std::optional<Programme> programmeStartingAt(const Channel& channel, long long startTime) const;

    // The span of time [first, second) that has programme data, as seen at the moment now.
    std::pair<long long, long long> dataWindow(std::time_t now) const;

    const GuideSettings& settings() const { return m_settings; }

private:
    // Appends the programmes of the broadcast day (a day number since 1970-01-01) that overlap
    // [from, to).
    void generateDay(const Channel& channel, long long day, long long from, long long to,
        std::vector<Programme>& out) const;

    GuideSettings m_settings;
    std::vector<Channel> m_channels;
    std::unordered_map<std::string_view, const Channel*> m_byId;
};

// Local midnight that begins the day `offset` days after the day holding `moment`.
long long localMidnight(std::time_t moment, int offset);

} // namespace boxsim
