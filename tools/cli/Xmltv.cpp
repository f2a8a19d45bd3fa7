#include "tools/cli/Xmltv.h"

#include "tools/cli/Utf8.h"
#include "engine/core/Clock.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <vector>

namespace kalvo::cli {

namespace {

constexpr std::string_view idSuffix = ".kalvo";
constexpr const char* language = "pl";

bool isLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a character can stand in an XML text: XML 1.0 cannot hold most control
// characters at all, and importers choke on the C1 ones and on the two non-characters.
bool isXmlCharacter(char32_t c)
{
    return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && !(c >= 0x7F && c <= 0x9F) && c != 0xFFFE && c != 0xFFFF;
}

// `text` as an XML text: what XML cannot hold (and bytes that are not UTF-8) left out. The
// texts of a guide hardly ever hold such a thing, so they are copied only when they do.
class XmlText {
public:
    explicit XmlText(std::string_view text)
    {
        size_t at = 0;
        size_t length = 1;
        while (at < text.size()) {
            const unsigned char byte = static_cast<unsigned char>(text[at]);
            if (byte >= 0x20 && byte < 0x7F) {
                ++at;
                continue;
            }
            const std::optional<char32_t> c = decodeUtf8(text.substr(at), length);
            if (!c || !isXmlCharacter(*c))
                break;
            at += length;
        }
        if (at == text.size()) {
            m_view = text;
            return;
        }
        m_copy.assign(text.substr(0, at));
        while (at < text.size()) {
            const std::optional<char32_t> c = decodeUtf8(text.substr(at), length);
            if (c && isXmlCharacter(*c))
                m_copy += text.substr(at, length);
            at += c ? length : 1;
        }
        m_view = m_copy;
    }
    XmlText(const XmlText&) = delete;
    XmlText& operator=(const XmlText&) = delete;

    std::string_view view() const { return m_view; }
    bool isBlank() const { return m_view.find_first_not_of(" \t\r\n") == std::string_view::npos; }

private:
    std::string_view m_view;
    std::string m_copy;
};

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}
void setText(pugi::xml_node node, const XmlText& text)
{
    node.text().set(text.view().data(), text.view().size());
}

void addText(pugi::xml_node parent, const char* name, const XmlText& text, const char* lang = language)
{
    pugi::xml_node node = parent.append_child(name);
    if (lang)
        node.append_attribute("lang") = lang;
    setText(node, text);
}

void print(std::ostream& out, const pugi::xml_node& node)
{
    pugi::xml_writer_stream writer(out);
    node.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8, 1);
}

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

void XmltvWriter::begin()
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype).set_value("tv SYSTEM \"xmltv.dtd\"");
    pugi::xml_writer_stream writer(m_out);
    doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    // The root stays open while its children are written one by one; its attributes are fixed.
    m_out << "<tv generator-info-name=\"kalvo-cli\" source-info-name=\"Kalvo Player\">\n";
}

void XmltvWriter::channel(const XmltvChannel& channel)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("channel");
    const std::string id = xmltvChannelId(channel.id);
    node.append_attribute("id") = id.c_str();
    const XmlText name(channel.name), zap(channel.zap), boxId(channel.id), logo(channel.logo);
    addText(node, "display-name", name.isBlank() ? boxId : name);
    if (!zap.isBlank())
        addText(node, "display-name", zap, nullptr);
    // The id the box knows the channel by, for whoever matches channels by it.
    addText(node, "display-name", boxId, nullptr);
    if (!logo.isBlank())
        node.append_child("icon").append_attribute("src").set_value(logo.view().data(), logo.view().size());
    print(m_out, node);
    ++m_channels;
}

namespace {

// `text` as the content of an element: the three characters that XML reads as markup written
// as references.
void appendEscaped(std::string& out, std::string_view text)
{
    size_t from = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '&' && c != '<' && c != '>')
            continue;
        out.append(text.substr(from, at - from));
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
        from = at + 1;
    }
    out.append(text.substr(from));
}

void appendElement(std::string& out, std::string_view open, const XmlText& text, std::string_view close)
{
    out += open;
    appendEscaped(out, text.view());
    out += close;
}

}

int XmltvWriter::programmes(std::string_view channelId, const std::vector<XmltvProgramme>& programmes)
{
    // Written straight into one buffer for the channel, which goes out whole.
    const std::string id = xmltvChannelId(channelId);
    const XmlText titleless(XmltvWriter::titleless);
    std::string& out = m_buffer;
    out.clear();
    int written = 0;
    for (const XmltvProgramme& programme : programmes) {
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
            ++m_leftOut;
            continue;
        }
        out += "\" channel=\"";
        out += id;
        out += "\">\n";
        const XmlText title(programme.name.value_or(""));
        appendElement(out, "    <title lang=\"pl\">", title.isBlank() ? titleless : title, "</title>\n");
        if (const XmlText description(programme.description.value_or("")); !description.isBlank())
            appendElement(out, "    <desc lang=\"pl\">", description, "</desc>\n");
        if (const XmlText category(programme.subcategory.value_or("")); !category.isBlank())
            appendElement(out, "    <category lang=\"pl\">", category, "</category>\n");
        if (const XmlText episodeNum(programme.episodeNum.value_or("")); !episodeNum.isBlank()) {
            if (const std::optional<std::string> ns = xmltvEpisode(episodeNum.view())) {
                out += "    <episode-num system=\"xmltv_ns\">";
                out += *ns;
                out += "</episode-num>\n";
            }
            appendElement(out, "    <episode-num system=\"onscreen\">", episodeNum, "</episode-num>\n");
        }
        out += "  </programme>\n";
        ++m_programmes;
        ++written;
    }
    m_out.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A channel's worth is kept for the next one; an unusually large one is given back.
    if (out.capacity() > (4u << 20))
        std::string().swap(out);
    return written;
}

void XmltvWriter::end()
{
    m_out << "</tv>\n";
    m_out.flush();
}

}
