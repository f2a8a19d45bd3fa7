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

// XML 1.0 cannot hold most control characters at all, and importers choke on the C1 ones
// and on the two non-characters; invalid bytes are dropped as well.
std::string xmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        const std::optional<char32_t> c = decodeUtf8(text.substr(at), length);
        const bool keep = c && (*c >= 0x20 || *c == '\t' || *c == '\n' || *c == '\r') && !(*c >= 0x7F && *c <= 0x9F) && *c != 0xFFFE && *c != 0xFFFF;
        if (keep)
            out += text.substr(at, length);
        at += c ? length : 1;
    }
    return out;
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void addText(pugi::xml_node parent, const char* name, std::string_view text, const char* lang = language)
{
    pugi::xml_node node = parent.append_child(name);
    if (lang)
        node.append_attribute("lang") = lang;
    node.text() = xmlText(text).c_str();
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
    const std::tm tm = engine::localTime(t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S %z", &tm);
    return text;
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
    addText(node, "display-name", isBlank(channel.name) ? channel.id : channel.name);
    if (!isBlank(channel.zap))
        addText(node, "display-name", channel.zap, nullptr);
    // The id the box knows the channel by, for whoever matches channels by it.
    addText(node, "display-name", channel.id, nullptr);
    if (!channel.logo.empty())
        node.append_child("icon").append_attribute("src") = xmlText(channel.logo).c_str();
    print(m_out, node);
    ++m_channels;
}

void XmltvWriter::programme(std::string_view channelId, const XmltvProgramme& programme)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("programme");
    node.append_attribute("start") = xmltvTime(static_cast<std::time_t>(programme.startTime)).c_str();
    if (programme.endTime > programme.startTime)
        node.append_attribute("stop") = xmltvTime(static_cast<std::time_t>(programme.endTime)).c_str();
    node.append_attribute("channel") = xmltvChannelId(channelId).c_str();
    const bool titled = programme.name && !isBlank(xmlText(*programme.name));
    addText(node, "title", titled ? *programme.name : std::string_view(titleless));
    if (programme.description && !isBlank(xmlText(*programme.description)))
        addText(node, "desc", *programme.description);
    if (programme.subcategory && !isBlank(xmlText(*programme.subcategory)))
        addText(node, "category", *programme.subcategory);
    if (programme.episodeNum && !isBlank(xmlText(*programme.episodeNum))) {
        if (const std::optional<std::string> ns = xmltvEpisode(*programme.episodeNum)) {
            pugi::xml_node episode = node.append_child("episode-num");
            episode.append_attribute("system") = "xmltv_ns";
            episode.text() = ns->c_str();
        }
        pugi::xml_node onscreen = node.append_child("episode-num");
        onscreen.append_attribute("system") = "onscreen";
        onscreen.text() = xmlText(*programme.episodeNum).c_str();
    }
    print(m_out, node);
    ++m_programmes;
}

void XmltvWriter::end()
{
    m_out << "</tv>\n";
    m_out.flush();
}

}
