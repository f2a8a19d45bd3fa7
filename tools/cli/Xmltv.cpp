#include "tools/cli/Xmltv.h"

#include "engine/core/Clock.h"
#include "tools/cli/Utf8.h"

#include <charconv>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo::cli {

namespace {

constexpr std::string_view idSuffix = ".kalvo";

bool isLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Whether a byte asks for a look: every byte but printable ASCII other than '&', '<', '>' and
// '"'.
bool asksForALook(unsigned char c)
{
    return c < 0x20 || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '"';
}

// Where the next byte that asks for a look stands, from `at` on (the size when none does).
// Guide texts are mostly plain ASCII, so runs of it are passed over 16 bytes at a time.
size_t nextLook(std::string_view text, size_t at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__SSE2__)
    // A signed comparison with 0x20 catches the controls and every byte from 0x80 at once.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i ampersand = _mm_set1_epi8('&'), less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8('"'), del = _mm_set1_epi8(0x7F);
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, ampersand), _mm_cmpeq_epi8(v, quote)), _mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, greater))));
        if (const int mask = _mm_movemask_epi8(marks))
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (at < text.size() && !asksForALook(bytes[at]))
        ++at;
    return at;
}

// The length of the character at the front of `text` (from 0x80) that XML keeps: 0 for bytes
// that are not UTF-8, for the C1 controls (U+0080 to U+009F) and the non-characters U+FFFE and
// U+FFFF; `length` is how many bytes to pass over either way.
size_t keptLength(std::string_view text, size_t& length)
{
    length = 1;
    const std::optional<char32_t> c = decodeUtf8(text, length);
    if (!c)
        return 0;
    return (*c >= 0x80 && *c <= 0x9F) || *c == 0xFFFE || *c == 0xFFFF ? 0 : length;
}

// Whether nothing of `text` would be seen: only white space and what appendXmlText leaves out.
bool isBlankXml(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c < 0x20 || c == 0x7F) {
            ++at;
            continue;
        }
        size_t length = 1;
        if (c < 0x80 || keptLength(text.substr(at), length) > 0)
            return false;
        at += length;
    }
    return true;
}

void appendElement(std::string& out, std::string_view open, std::string_view text, std::string_view close)
{
    out += open;
    appendXmlText(out, text);
    out += close;
}

}

void appendXmlText(std::string& out, std::string_view text, bool attribute)
{
    size_t copied = 0; // the bytes before this are in `out`
    for (size_t at = nextLook(text, 0); at < text.size(); at = nextLook(text, at)) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        std::string_view instead;
        size_t length = 1;
        if (c >= 0x80) {
            if (keptLength(text.substr(at), length) > 0) {
                at += length;
                continue;
            }
        } else if (c == '&') {
            instead = "&amp;";
        } else if (c == '<') {
            instead = "&lt;";
        } else if (c == '>') {
            instead = "&gt;";
        } else if (c == '\r') {
            instead = "&#13;";
        } else if (attribute && c == '"') {
            instead = "&quot;";
        } else if (attribute && c == '\n') {
            instead = "&#10;";
        } else if (attribute && c == '\t') {
            instead = "&#9;";
        } else if (c == '"' || c == '\n' || c == '\t') {
            ++at;
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += instead;
        at += length;
        copied = at;
    }
    out.append(text.substr(copied));
}

std::string xmltvChannelId(std::string_view boxId)
{
    static const char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(boxId.size() + idSuffix.size());
    for (unsigned char c : boxId) {
        if (isLetterOrDigit(c)) {
            id += static_cast<char>(c);
        } else if (c == '-') {
            id += "--";
        } else {
            id += '-';
            id += hex[c >> 4];
            id += hex[c & 15];
        }
    }
    // An empty id still needs a first label; "-" alone is what no other id becomes.
    if (id.empty())
        id.push_back('-');
    id += idSuffix;
    return id;
}

std::string xmltvTime(std::time_t t)
{
    XmltvClock clock;
    std::string text;
    clock.append(text, t);
    return text;
}

namespace {

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

void appendDigits(std::string& out, unsigned value, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}

long XmltvClock::offsetAt(int64_t t)
{
    // The offset of a whole hour is looked up once: where its first and last second have the
    // same offset, so has every second between (zones change their offset at most once in an
    // hour). A guide's hours come again channel after channel, so the hours seen are kept.
    const int64_t hour = floorDiv(t, 3600);
    Hour& slot = m_hours[static_cast<size_t>(hour) % m_hours.size()];
    if (slot.hour == hour)
        return slot.offset;
    const long first = engine::localTime(static_cast<std::time_t>(hour * 3600)).tm_gmtoff;
    const long last = engine::localTime(static_cast<std::time_t>(hour * 3600 + 3599)).tm_gmtoff;
    if (first != last)
        return engine::localTime(static_cast<std::time_t>(t)).tm_gmtoff;
    slot = { hour, first };
    return first;
}

bool XmltvClock::append(std::string& out, int64_t t)
{
    // A time beyond the years 1000 to 9999, in any zone, has no XMLTV form.
    constexpr int64_t earliest = -30610224000 + 86400; // 1000-01-02 UTC
    constexpr int64_t latest = 253402300799 - 86400;   // 9999-12-30 23:59:59 UTC
    if (t < earliest || t > latest)
        return false;
    const long offset = offsetAt(t);
    const int64_t local = t + offset;
    const int64_t days = floorDiv(local, 86400);
    const auto seconds = static_cast<unsigned>(local - days * 86400);
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    appendDigits(out, static_cast<unsigned>(year), 4);
    appendDigits(out, month, 2);
    appendDigits(out, day, 2);
    appendDigits(out, seconds / 3600, 2);
    appendDigits(out, seconds / 60 % 60, 2);
    appendDigits(out, seconds % 60, 2);
    out += offset < 0 ? " -" : " +";
    const auto absolute = static_cast<unsigned>(offset < 0 ? -offset : offset);
    appendDigits(out, absolute / 3600 * 100 + absolute / 60 % 60, 4);
    return true;
}

std::optional<std::string> xmltvEpisode(std::string_view episodeNum)
{
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t dot = episodeNum.find('.', start);
        pieces.push_back(episodeNum.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (pieces.size() > 3 || isBlank(episodeNum))
        return std::nullopt;
    std::string form;
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0)
            form += '.';
        if (i >= pieces.size() || pieces[i].empty())
            continue;
        long long number = 0;
        const std::string_view piece = pieces[i];
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (error != std::errc() || end != piece.data() + piece.size() || number < 1)
            return std::nullopt;
        form += std::to_string(number - 1);
    }
    return form;
}

void XmltvWriter::appendHead(std::string& out, std::string_view generator)
{
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"";
    appendXmlText(out, generator, true);
    out += "\" source-info-name=\"Kalvo Player\">\n";
}

void XmltvWriter::appendChannel(std::string& out, const XmltvChannel& channel)
{
    out += "  <channel id=\"";
    out += xmltvChannelId(channel.id);
    out += "\">\n";
    appendElement(out, "    <display-name lang=\"pl\">", isBlankXml(channel.name) ? channel.id : channel.name, "</display-name>\n");
    if (!isBlankXml(channel.zap))
        appendElement(out, "    <display-name>", channel.zap, "</display-name>\n");
    // The id the box knows the channel by, for whoever matches channels by it.
    appendElement(out, "    <display-name>", channel.id, "</display-name>\n");
    if (!isBlankXml(channel.logo)) {
        out += "    <icon src=\"";
        appendXmlText(out, channel.logo, true);
        out += "\"/>\n";
    }
    out += "  </channel>\n";
}

bool XmltvWriter::appendProgramme(std::string& out, std::string_view xmltvId, const XmltvProgramme& programme)
{
    const size_t mark = out.size();
    out += "  <programme start=\"";
    bool dated = m_clock.append(out, programme.startTime);
    if (dated && programme.endTime > programme.startTime) {
        out += "\" stop=\"";
        dated = m_clock.append(out, programme.endTime);
    }
    if (!dated) {
        // A time that is no date: XMLTV has no way to say when the programme runs.
        out.resize(mark);
        return false;
    }
    out += "\" channel=\"";
    out += xmltvId;
    out += "\">\n";
    const std::string_view title = programme.name.value_or("");
    appendElement(out, "    <title lang=\"pl\">", isBlankXml(title) ? titleless : title, "</title>\n");
    if (programme.description && !isBlankXml(*programme.description))
        appendElement(out, "    <desc lang=\"pl\">", *programme.description, "</desc>\n");
    if (programme.subcategory && !isBlankXml(*programme.subcategory))
        appendElement(out, "    <category lang=\"pl\">", *programme.subcategory, "</category>\n");
    if (programme.episodeNum && !isBlankXml(*programme.episodeNum)) {
        if (const std::optional<std::string> ns = xmltvEpisode(*programme.episodeNum)) {
            out += "    <episode-num system=\"xmltv_ns\">";
            out += *ns;
            out += "</episode-num>\n";
        }
        appendElement(out, "    <episode-num system=\"onscreen\">", *programme.episodeNum, "</episode-num>\n");
    }
    out += "  </programme>\n";
    return true;
}

void XmltvWriter::appendEnd(std::string& out)
{
    out += "</tv>\n";
}

}
