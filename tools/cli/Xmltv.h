#pragma once

// The programme guide written as XMLTV (xmltv.dtd), the listings format that media centres
// and TV servers import. The file is written as it grows: the channels first, then the
// programmes of one channel at a time, so a guide of hundreds of channels and two weeks is
// never held as one document in memory.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::cli {

// The XMLTV id of a box channel id. XMLTV ids look like domain names ("tele5.kalvo"), so
// letters and digits stay, "-" becomes "--", every other byte "-" and two hex digits ("Film+1"
// is "Film-2b1.kalvo"), and ".kalvo" follows. The mapping is fixed and one-to-one: different
// box ids never meet, and the same id gives the same XMLTV id in every export.
std::string xmltvChannelId(std::string_view boxId);

// A time as XMLTV writes it: local time with its offset, "20260115200000 +0100"; empty for a
// time beyond the years 1000 to 9999, which has no such form.
std::string xmltvTime(std::time_t t);

// Writes times as xmltvTime does, looking the zone's offset up once for each hour of times.
class XmltvClock {
public:
    // Appends the XMLTV form of `t` to `out`; false (and nothing appended) when it has none.
    bool append(std::string& out, int64_t t);

private:
    long offsetAt(int64_t t);

    struct Hour {
        int64_t hour = INT64_MIN; // hours since 1970
        long offset = 0;
    };
    std::array<Hour, 1024> m_hours {};
};

// The XMLTV "xmltv_ns" form of the box's episode number: its dot-separated pieces (season,
// episode, part, counted from 1) counted from 0, always three of them ("1.12" is "0.11.").
// Nothing when the pieces are not whole numbers from 1, or there are more than three.
std::optional<std::string> xmltvEpisode(std::string_view episodeNum);

struct XmltvChannel {
    std::string id; // the box's id
    std::string zap;
    std::string name;
    std::string logo; // full address of the logo picture, percent-encoded; empty: none
};

// A programme as the writer reads it; the texts are views of the caller's records.
struct XmltvProgramme {
    int64_t startTime = 0; // Unix seconds
    int64_t endTime = 0;
    std::optional<std::string_view> name;
    std::optional<std::string_view> description;
    std::optional<std::string_view> subcategory;
    std::optional<std::string_view> episodeNum;
};

// Writes one XMLTV document to a stream: begin(), every channel, the programmes of each
// channel, end(). Channel elements must all come before the first programme, as the DTD
// orders them.
//  - Each channel has as display names its name (lang "pl"), its number and the id the box
//    knows it by (the XMLTV id is never quite that), and its logo as an icon.
//  - A programme without a title gets the title "bez tytułu" (XMLTV requires one); empty
//    descriptions and categories are left out; characters XML cannot hold (control
//    characters) are dropped from texts.
class XmltvWriter {
public:
    static constexpr const char* titleless = "bez tytułu";

    explicit XmltvWriter(std::ostream& out) : m_out(out) {}

    void begin();
    void channel(const XmltvChannel& channel);
    // The programmes of one channel (given by its box id), in the order given; a programme
    // whose start or stop is no date (see xmltvTime) is left out. How many were written.
    int programmes(std::string_view channelId, const std::vector<XmltvProgramme>& programmes);
    void end();

    int channelCount() const { return m_channels; }
    int programmeCount() const { return m_programmes; }
    int leftOutCount() const { return m_leftOut; } // programmes without a date

private:
    std::ostream& m_out;
    XmltvClock m_clock;
    std::string m_buffer;
    int m_channels = 0;
    int m_programmes = 0;
    int m_leftOut = 0;
};

}
