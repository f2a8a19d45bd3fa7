#pragma once

// The guide on its way out. The programmes of each channel arrive day by day, as the box
// sends them, and are written as XMLTV (and kept as JSON) as they are read; once the channel
// has all its days they are put in order and written away. So the memory a guide takes is that
// of one channel, however many channels and days it has.
//
// XMLTV lists its channels before any programme, but only a channel that has programmes may
// be listed. Into a new file the document goes once: every channel first, then the programmes
// as they come; at the end the element of a channel that got none is written over by a comment
// of the same length. A stream (standard output, a pipe) cannot be written over: there the
// programmes wait in a spill file until the channels with programmes have been written.

#include "tools/cli/OutputFile.h"
#include "tools/cli/Xmltv.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::cli {

// A temporary file that is gone when this is.
class SpillFile {
public:
    explicit SpillFile(const std::filesystem::path& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool isOpen() const { return m_stream.is_open(); }
    std::fstream& stream() { return m_stream; }
    // Gives everything written so far to `copy`, a piece at a time.
    template <class Copy>
    void copyTo(Copy&& copy);

private:
    std::filesystem::path m_path;
    std::fstream m_stream;
};

class GuideExport {
public:
    struct Documents {
        OutputFile* xmltv = nullptr; // where the XMLTV goes; null: no XMLTV
        bool json = false;
        std::string generator = "kalvo-cli"; // the XMLTV's generator-info-name
        // Only programmes that start at or after `from` and before `to` (Unix seconds) are kept.
        std::optional<std::pair<int64_t, int64_t>> starts;
    };

    // `channels` in the order their programmes will come. Spill files go into `spillFolder`.
    GuideExport(std::vector<XmltvChannel> channels, Documents documents, const std::filesystem::path& spillFolder);

    bool isReady() const;
    // A day of the current channel's programmes: the body of the box's reply. False, and nothing
    // of it kept, when it is not a list of programmes.
    bool addDay(std::string_view body);
    // The current channel has all its days: its programmes are merged (a programme whose start
    // is there already, from the day before, is left out) and written away; the next channel
    // becomes the current one.
    void endChannel();
    // Ends every channel not yet ended, then the XMLTV document (the OutputFile's commit is the
    // caller's).
    void finish();

    int channelsWithProgrammes() const { return m_channelsWithProgrammes; }
    int channelCount() const { return static_cast<int>(m_channels.size()); }
    int programmeCount() const { return m_programmes; }
    // Programmes left out of the XMLTV because a time of theirs is no date.
    int undatedCount() const { return m_undated; }

    // The JSON document: the members of `head`, then "channels", every channel with its programmes.
    void writeJson(std::ostream& out, const nlohmann::json& head);

private:
    // A programme of the current channel: where its XMLTV stands in m_text.
    struct Entry {
        int64_t start = 0;
        size_t offset = 0;
        size_t size = 0; // 0: no XMLTV, its times being no dates
    };
    void writeXmltvProgrammes(const std::vector<Entry>& entries);

    std::vector<XmltvChannel> m_channels;
    Documents m_documents;
    XmltvWriter m_writer;
    size_t m_current = 0;

    // The current channel.
    std::string m_xmltvId;
    std::string m_text;
    std::vector<Entry> m_entries;
    std::vector<nlohmann::json> m_jsonProgrammes; // beside m_entries, with JSON

    // Into a new file: where each channel's element stands. Into a stream: the spill.
    std::vector<std::pair<uint64_t, size_t>> m_channelPieces;
    std::unique_ptr<SpillFile> m_xmltvSpill;
    std::vector<bool> m_listed; // channels that got programmes in the XMLTV
    std::unique_ptr<SpillFile> m_jsonSpill;

    int m_channelsWithProgrammes = 0;
    int m_programmes = 0;
    int m_undated = 0;
    bool m_finished = false;
};

// The JSON form of a programme as the box sent it: absent members stay absent.
nlohmann::json programmeJson(const XmltvProgramme& programme);

template <class Copy>
void SpillFile::copyTo(Copy&& copy)
{
    m_stream.flush();
    m_stream.seekg(0);
    char buffer[1 << 16];
    while (m_stream.read(buffer, sizeof buffer) || m_stream.gcount() > 0)
        copy(std::string_view(buffer, static_cast<size_t>(m_stream.gcount())));
    m_stream.clear();
    m_stream.seekp(0, std::ios::end);
}

}
