#pragma once

// The programme guide written as XMLTV (xmltv.dtd), the listings format that media centres
// and TV servers import. The document is made of pieces appended to text buffers (the head,
// each channel, each programme, the end), so that it can be written as it grows: a guide of
// hundreds of channels and two weeks is never held as one document in memory.

#include "app/libs/api/replies.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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

// `text` appended as XML character data (in an attribute's quotes when `attribute`): "&", "<"
// and ">" (and in attributes '"', tab and line feed) as references; a carriage return as
// "&#13;", so that the text keeps it and a terminal showing the file is not sent back to the
// start of its line; the characters XML cannot hold (the other C0 controls), those that
// importers choke on (DEL, the C1 controls, U+FFFE and U+FFFF) and bytes that are not UTF-8
// left out.
void appendXmlText(std::string& out, std::string_view text, bool attribute = false);

struct XmltvChannel {
    std::string id; // the box's id
    std::string zap;
    std::string name;
    std::string logo; // full address of the logo picture, percent-encoded; empty: none
};

// A programme as the writer reads it: the Box link's reading of a reply, its texts views.
using XmltvProgramme = replies::ProgrammeView;

// The pieces of one XMLTV document, in the order the DTD gives them: the head, every channel,
// the programmes, the end.
//  - Each channel has as display names its name (lang "pl"), its number and the id the box
//    knows it by (the XMLTV id is never quite that), and its logo as an icon.
//  - A programme without a title gets the title "bez tytułu" (XMLTV requires one); empty
//    descriptions and categories are left out; texts are written as appendXmlText writes them.
class XmltvWriter {
public:
    static constexpr const char* titleless = "bez tytułu";

    // The declaration, the document type and the root's start tag; `generator` is the program.
    static void appendHead(std::string& out, std::string_view generator);
    static void appendChannel(std::string& out, const XmltvChannel& channel);
    // One programme of the channel whose XMLTV id is `xmltvId`; false, and nothing appended,
    // when its start or stop is no date (see xmltvTime).
    bool appendProgramme(std::string& out, std::string_view xmltvId, const XmltvProgramme& programme);
    static void appendEnd(std::string& out);

private:
    XmltvClock m_clock;
};

}
