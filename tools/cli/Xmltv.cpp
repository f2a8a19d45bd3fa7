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

void XmltvWriter::programmes(std::string_view channelId, const std::vector<XmltvProgramme>& programmes)
{
    // One document for the channel's programmes, printed one by one: a document for each
    // would cost a page of memory each.
    pugi::xml_document doc;
    const std::string id = xmltvChannelId(channelId);
    const XmlText titleless(XmltvWriter::titleless);
    for (const XmltvProgramme& programme : programmes) {
        pugi::xml_node node = doc.append_child("programme");
        node.append_attribute("start") = xmltvTime(static_cast<std::time_t>(programme.startTime)).c_str();
        if (programme.endTime > programme.startTime)
            node.append_attribute("stop") = xmltvTime(static_cast<std::time_t>(programme.endTime)).c_str();
        node.append_attribute("channel") = id.c_str();
        const XmlText title(programme.name.value_or(""));
        addText(node, "title", title.isBlank() ? titleless : title);
        if (const XmlText description(programme.description.value_or("")); !description.isBlank())
            addText(node, "desc", description);
        if (const XmlText category(programme.subcategory.value_or("")); !category.isBlank())
            addText(node, "category", category);
        if (const XmlText episodeNum(programme.episodeNum.value_or("")); !episodeNum.isBlank()) {
            if (const std::optional<std::string> ns = xmltvEpisode(episodeNum.view())) {
                pugi::xml_node episode = node.append_child("episode-num");
                episode.append_attribute("system") = "xmltv_ns";
                episode.text() = ns->c_str();
            }
            pugi::xml_node onscreen = node.append_child("episode-num");
            onscreen.append_attribute("system") = "onscreen";
            setText(onscreen, episodeNum);
        }
        ++m_programmes;
    }
    for (pugi::xml_node node : doc.children())
        print(m_out, node);
}

void XmltvWriter::end()
{
    m_out << "</tv>\n";
    m_out.flush();
}

}
