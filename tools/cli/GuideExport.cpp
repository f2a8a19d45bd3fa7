/*
 * Collects one channel's programmes at a time and writes them out as XMLTV, JSON or both. The
 * caller checks isReady, then gives addDay each day of the current channel and calls endChannel,
 * which sorts and merges what was gathered, writes it and moves on to the next channel. Text,
 * entries and JSON values gathered for the channel refer to each other by offset and index, so
 * they grow, shrink and are emptied together. finish must come before writeJson, and the object
 * must outlive both, since its spill files go with it.
 */
#include "tools/cli/GuideExport.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace kalvo::cli {

namespace {

// What stands where a channel without programmes was listed: a comment as long as its element.
std::string commentInPlaceOf(std::string_view element)
{
    // Of a 120-byte element, 34 bytes become the opening, 82 spaces and 4 the closing. An element
    // under 38 bytes has no room for both and becomes spaces alone. None of the element's own text
    // is copied, so no "--" in a name can break the comment.
    constexpr std::string_view open = "<!-- a channel without programmes ";
    constexpr std::string_view close = "-->\n";
    std::string comment(element.size(), ' ');
    if (element.size() < open.size() + close.size())
        return comment;
    comment.replace(0, open.size(), open);
    comment.replace(comment.size() - close.size(), close.size(), close);
    return comment;
}

// A channel's buffer is kept for the next one; an unusually large one is given back.
constexpr size_t keptBufferBytes = 4u << 20;

}

SpillFile::SpillFile(const std::filesystem::path& folder)
{
    std::string pattern = (folder / "kalvo-cli-guide-XXXXXX").string();
    // mkstemp creates the file and puts its real name into the pattern, so the path is taken only
    // afterwards. On failure m_path stays empty and the destructor removes nothing.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return;
    ::close(fd);
    m_path = pattern;
    m_stream.open(m_path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
}

SpillFile::~SpillFile()
{
    m_stream.close();
    if (!m_path.empty()) {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
}

GuideExport::GuideExport(std::vector<XmltvChannel> channels, Documents documents, const std::filesystem::path& spillFolder)
    : m_channels(std::move(channels))
    , m_documents(std::move(documents))
    , m_listed(m_channels.size(), false)
{
    if (OutputFile* xmltv = m_documents.xmltv) {
        if (xmltv->isNewFile()) {
            std::string head;
            XmltvWriter::appendHead(head, m_documents.generator);
            for (const XmltvChannel& channel : m_channels) {
                // The head is the first text written to the file, so an offset within it is also
                // the offset in the file that finish writes over.
                const size_t start = head.size();
                XmltvWriter::appendChannel(head, channel);
                m_channelPieces.emplace_back(start, head.size() - start);
            }
            xmltv->write(head);
        } else {
            m_xmltvSpill = std::make_unique<SpillFile>(spillFolder);
        }
    }
    if (m_documents.json)
        m_jsonSpill = std::make_unique<SpillFile>(spillFolder);
    // addDay puts this id into each programme's XMLTV, so it must be set before the first day
    // arrives; endChannel sets it for the next channel.
    if (!m_channels.empty())
        m_xmltvId = xmltvChannelId(m_channels.front().id);
}

bool GuideExport::isReady() const
{
    return (!m_xmltvSpill || m_xmltvSpill->isOpen()) && (!m_jsonSpill || m_jsonSpill->isOpen());
}

bool GuideExport::addDay(std::string_view body)
{
    // The reader may hand over some programmes before it finds the body bad. These marks let such
    // a day be cut off again while the channel's earlier days stay.
    const size_t textMark = m_text.size();
    const size_t entryMark = m_entries.size();
    const size_t jsonMark = m_jsonProgrammes.size();
    const bool read = replies::eachProgramme(body, [&](const XmltvProgramme& programme) {
        if (m_documents.starts && (programme.startTime < m_documents.starts->first || programme.startTime >= m_documents.starts->second))
            return;
        Entry entry { .start = programme.startTime, .offset = m_text.size() };
        // Without XMLTV for the programme the size stays 0, but the entry is kept so that the JSON
        // still gets it.
        if (m_documents.xmltv && m_writer.appendProgramme(m_text, m_xmltvId, programme))
            entry.size = m_text.size() - entry.offset;
        m_entries.push_back(entry);
        if (m_documents.json)
            m_jsonProgrammes.push_back(programmeJson(programme));
    });
    if (!read) {
        m_text.resize(textMark);
        m_entries.resize(entryMark);
        m_jsonProgrammes.resize(jsonMark);
    }
    return read;
}

void GuideExport::endChannel()
{
    // A call after the last channel does nothing.
    if (m_current >= m_channels.size())
        return;
    // The box sends each day in order, and the days follow one another; a stable sort keeps the
    // order of equal starts, so that of several programmes with one start the first one sent
    // stays. Indexes rather than the entries are sorted, to keep the JSON beside them.
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto byStart = [&](size_t a, size_t b) { return m_entries[a].start < m_entries[b].start; };
    if (!std::is_sorted(order.begin(), order.end(), byStart))
        std::stable_sort(order.begin(), order.end(), byStart);
    // unique drops only neighbours, hence the sort first. With starts 100, 200, 300 from one day
    // and 300, 400 from the next, indexes 0 1 2 3 4 become 0 1 2 4.
    order.erase(std::unique(order.begin(), order.end(), [&](size_t a, size_t b) { return m_entries[a].start == m_entries[b].start; }), order.end());

    std::vector<Entry> kept;
    kept.reserve(order.size());
    for (size_t i : order)
        kept.push_back(m_entries[i]);
    const XmltvChannel& channel = m_channels[m_current];
    if (m_documents.xmltv)
        writeXmltvProgrammes(kept);
    if (m_documents.json) {
        nlohmann::json list = nlohmann::json::array();
        for (size_t i : order)
            list.push_back(std::move(m_jsonProgrammes[i]));
        const nlohmann::json record = { { "id", channel.id }, { "xmltvId", m_xmltvId }, { "zap", channel.zap }, { "name", channel.name }, { "logo", channel.logo }, { "programmes", std::move(list) } };
        std::fstream& spill = m_jsonSpill->stream();
        // The comma goes before each record but the first, so none trails the last. Channels
        // without programmes get a record too.
        if (m_current > 0)
            spill << ",\n";
        // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
        spill << "    " << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (!kept.empty())
        ++m_channelsWithProgrammes;
    // Undated programmes count here too, as the JSON can hold them.
    m_programmes += static_cast<int>(kept.size());

    m_text.clear();
    if (m_text.capacity() > keptBufferBytes)
        std::string().swap(m_text);
    m_entries.clear();
    m_jsonProgrammes.clear();
    if (++m_current < m_channels.size())
        m_xmltvId = xmltvChannelId(m_channels[m_current].id);
}

void GuideExport::writeXmltvProgrammes(const std::vector<Entry>& entries)
{
    const auto write = [&](std::string_view bytes) {
        if (m_xmltvSpill)
            m_xmltvSpill->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        else
            m_documents.xmltv->write(bytes);
    };
    // Pieces that lie one after another in the buffer go out together: usually the whole buffer.
    size_t runStart = 0, runEnd = 0;
    for (const Entry& entry : entries) {
        // Counted after merging, so a repeat that was dropped is not counted. A channel with only
        // such entries stays unlisted.
        if (entry.size == 0) {
            ++m_undated;
            continue;
        }
        m_listed[m_current] = true;
        // A gap left by a dropped programme, or a change of order, ends the run. Pieces at 0 to
        // 50, 50 to 110 and 150 to 180 go out as 0 to 110, then 150 to 180 after the loop.
        if (entry.offset != runEnd) {
            write(std::string_view(m_text).substr(runStart, runEnd - runStart));
            runStart = entry.offset;
        }
        runEnd = entry.offset + entry.size;
    }
    write(std::string_view(m_text).substr(runStart, runEnd - runStart));
}

void GuideExport::finish()
{
    // A channel cut short by an interruption still has the days that arrived written, and the rest
    // get empty JSON records.
    while (m_current < m_channels.size())
        endChannel();
    OutputFile* xmltv = m_documents.xmltv;
    if (!xmltv || m_finished)
        return;
    m_finished = true;
    std::string text;
    // Only now is it known which channels have programmes, so the head goes out first and the
    // spilled programmes follow it.
    if (m_xmltvSpill) {
        XmltvWriter::appendHead(text, m_documents.generator);
        for (size_t i = 0; i < m_channels.size(); ++i) {
            if (m_listed[i])
                XmltvWriter::appendChannel(text, m_channels[i]);
        }
        xmltv->write(text);
        m_xmltvSpill->copyTo([&](std::string_view bytes) { xmltv->write(bytes); });
    } else {
        for (size_t i = 0; i < m_channels.size(); ++i) {
            if (m_listed[i])
                continue;
            text.clear();
            // The element is built again just for its length, which must match what the
            // constructor wrote, or the comment would run into its neighbour.
            XmltvWriter::appendChannel(text, m_channels[i]);
            xmltv->writeAt(m_channelPieces[i].first, commentInPlaceOf(text));
        }
    }
    text.clear();
    XmltvWriter::appendEnd(text);
    xmltv->write(text);
}

void GuideExport::writeJson(std::ostream& out, const nlohmann::json& head)
{
    out << "{\n";
    // Each member can end in a comma because "channels" always follows. The key goes through dump
    // for its quotes and escapes.
    for (auto it = head.begin(); it != head.end(); ++it)
        out << "  " << nlohmann::json(it.key()).dump() << ": " << it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << ",\n";
    out << "  \"channels\": [\n";
    m_jsonSpill->copyTo([&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
    // The last record ends without a newline, so one is added unless there are no channels.
    out << (m_channels.empty() ? "  ]\n}\n" : "\n  ]\n}\n");
    out.flush();
}

nlohmann::json programmeJson(const XmltvProgramme& programme)
{
    // Both times are written even when they are no dates, as the box sent them.
    nlohmann::json record = { { "startTime", programme.startTime }, { "endTime", programme.endTime } };
    if (programme.name)
        record["name"] = *programme.name;
    if (programme.description)
        record["description"] = *programme.description;
    if (programme.subcategory)
        record["subcategory"] = *programme.subcategory;
    if (programme.episodeNum)
        record["episodeNum"] = *programme.episodeNum;
    return record;
}

}
