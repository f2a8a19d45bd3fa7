#pragma once

// The guide on its way out: the programmes of each channel, gathered from its days, are put
// in order and written away as soon as the channel is complete, into spill files; at the end
// the XMLTV and JSON documents are put together from them. So the memory a guide takes is
// that of one channel, however many channels and days it has.

#include "app/libs/api/records.h"
#include "tools/cli/Xmltv.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvo::cli {

// The programmes of several days of one channel, in order of start. The days overlap where a
// programme runs over midnight: a programme whose start is already there is left out.
ProgrammeList mergeDays(std::vector<ProgrammeList> days);

// A temporary file that is gone when this is.
class SpillFile {
public:
    explicit SpillFile(const std::filesystem::path& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool isOpen() const { return m_stream.is_open(); }
    std::fstream& stream() { return m_stream; }
    // Copies everything written so far to `out`.
    void copyTo(std::ostream& out);

private:
    std::filesystem::path m_path;
    std::fstream m_stream;
};

class GuideExport {
public:
    // `xmltv` and `json` say which documents are wanted. Spill files go into `spillFolder`.
    GuideExport(bool xmltv, bool json, const std::filesystem::path& spillFolder);

    bool isReady() const;
    // A complete channel: its record and its programmes of every day, merged.
    void addChannel(const XmltvChannel& channel, const ProgrammeList& programmes);

    int channelsWithProgrammes() const { return m_channelsWithProgrammes; }
    int channelCount() const { return m_channelCount; }
    int programmeCount() const { return m_programmes; }
    // Programmes left out of the XMLTV because a time of theirs is no date.
    int undatedCount() const { return m_xmltvProgrammes ? m_xmltvProgrammes->leftOutCount() : 0; }

    // The XMLTV document: the channels that have programmes, then every programme.
    void writeXmltv(std::ostream& out);
    // The JSON document: the members of `head`, then "channels", every channel with its programmes.
    void writeJson(std::ostream& out, const nlohmann::json& head);

private:
    bool m_wantXmltv;
    bool m_wantJson;
    std::vector<XmltvChannel> m_xmltvChannels; // those with programmes
    std::unique_ptr<SpillFile> m_xmltvSpill;
    std::unique_ptr<XmltvWriter> m_xmltvProgrammes;
    std::vector<XmltvProgramme> m_views; // of the channel being added
    std::unique_ptr<SpillFile> m_jsonSpill;
    int m_channelCount = 0;
    int m_channelsWithProgrammes = 0;
    int m_programmes = 0;
};

// The JSON form of a programme as the box sent it: absent members stay absent.
nlohmann::json programmeJson(const Programme& programme);

// Writes `write`'s output to `target` whole or not at all: into a new file beside it, which
// then takes its place. A target that exists and is neither a regular file nor a folder (a
// device, a FIFO) is written in place instead. False, with the reason in `error`, when it
// cannot be written.
bool writeFileWhole(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write, std::string& error);

}
