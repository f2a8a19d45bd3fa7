#include "tools/cli/GuideExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::cli {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text)
{
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

XmltvProgramme xmltvProgramme(const Programme& programme)
{
    return { .startTime = programme.startTime,
        .endTime = programme.endTime,
        .name = view(programme.name),
        .description = view(programme.description),
        .subcategory = view(programme.subcategory),
        .episodeNum = view(programme.episodeNum) };
}

// A fresh file of a unique name in `folder`, open for writing; its path in `path`.
std::optional<int> uniqueFile(const std::filesystem::path& folder, const std::string& stem, std::filesystem::path& path)
{
    std::string pattern = (folder / (stem + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::nullopt;
    path = pattern;
    return fd;
}

}

ProgrammeList mergeDays(std::vector<ProgrammeList> days)
{
    size_t total = 0;
    for (const ProgrammeList& day : days)
        total += day.size();
    ProgrammeList merged;
    merged.reserve(total);
    for (ProgrammeList& day : days)
        std::move(day.begin(), day.end(), std::back_inserter(merged));
    // The box sends each day in order; a stable sort keeps the order of equal starts, so that
    // of several programmes with one start the first one sent stays.
    const auto byStart = [](const Programme& a, const Programme& b) { return a.startTime < b.startTime; };
    if (!std::is_sorted(merged.begin(), merged.end(), byStart))
        std::stable_sort(merged.begin(), merged.end(), byStart);
    merged.erase(std::unique(merged.begin(), merged.end(), [](const Programme& a, const Programme& b) { return a.startTime == b.startTime; }), merged.end());
    return merged;
}

SpillFile::SpillFile(const std::filesystem::path& folder)
{
    if (const std::optional<int> fd = uniqueFile(folder, "kalvo-cli-guide-", m_path)) {
        ::close(*fd);
        m_stream.open(m_path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
}

SpillFile::~SpillFile()
{
    m_stream.close();
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
}

void SpillFile::copyTo(std::ostream& out)
{
    // Not `out << rdbuf()`: that fails the output stream when there is nothing to copy.
    m_stream.flush();
    m_stream.seekg(0);
    char buffer[1 << 16];
    while (m_stream.read(buffer, sizeof buffer) || m_stream.gcount() > 0)
        out.write(buffer, m_stream.gcount());
    m_stream.clear();
    m_stream.seekp(0, std::ios::end);
}

GuideExport::GuideExport(bool xmltv, bool json, const std::filesystem::path& spillFolder)
    : m_wantXmltv(xmltv)
    , m_wantJson(json)
{
    if (xmltv) {
        m_xmltvSpill = std::make_unique<SpillFile>(spillFolder);
        m_xmltvProgrammes = std::make_unique<XmltvWriter>(m_xmltvSpill->stream());
    }
    if (json)
        m_jsonSpill = std::make_unique<SpillFile>(spillFolder);
}

bool GuideExport::isReady() const
{
    return (!m_xmltvSpill || m_xmltvSpill->isOpen()) && (!m_jsonSpill || m_jsonSpill->isOpen());
}

void GuideExport::addChannel(const XmltvChannel& channel, const ProgrammeList& programmes)
{
    if (m_wantXmltv && !programmes.empty()) {
        m_views.clear();
        for (const Programme& programme : programmes)
            m_views.push_back(xmltvProgramme(programme));
        // A channel without programmes is left out: XMLTV has nothing to say of it.
        if (m_xmltvProgrammes->programmes(channel.id, m_views) > 0)
            m_xmltvChannels.push_back(channel);
    }
    if (m_wantJson) {
        nlohmann::json list = nlohmann::json::array();
        for (const Programme& programme : programmes)
            list.push_back(programmeJson(programme));
        const nlohmann::json record = { { "id", channel.id }, { "xmltvId", xmltvChannelId(channel.id) }, { "zap", channel.zap }, { "name", channel.name }, { "logo", channel.logo }, { "programmes", std::move(list) } };
        std::fstream& spill = m_jsonSpill->stream();
        if (m_channelCount > 0)
            spill << ",\n";
        spill << "    " << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    ++m_channelCount;
    if (!programmes.empty())
        ++m_channelsWithProgrammes;
    m_programmes += static_cast<int>(programmes.size());
}

void GuideExport::writeXmltv(std::ostream& out)
{
    XmltvWriter writer(out);
    writer.begin();
    for (const XmltvChannel& channel : m_xmltvChannels)
        writer.channel(channel);
    m_xmltvSpill->copyTo(out);
    writer.end();
}

void GuideExport::writeJson(std::ostream& out, const nlohmann::json& head)
{
    out << "{\n";
    for (auto it = head.begin(); it != head.end(); ++it)
        out << "  " << nlohmann::json(it.key()).dump() << ": " << it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << ",\n";
    out << "  \"channels\": [\n";
    m_jsonSpill->copyTo(out);
    out << (m_channelCount > 0 ? "\n  ]\n}\n" : "  ]\n}\n");
    out.flush();
}

nlohmann::json programmeJson(const Programme& programme)
{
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

bool writeFileWhole(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write, std::string& error)
{
    // A device, a FIFO or a socket is written as it stands: putting a file in its place would
    // take it away from whatever else uses it (a /dev/null made a regular file, for one).
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(target, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)) {
        std::ofstream out(target, std::ios::binary | std::ios::out);
        if (!out) {
            error = std::string(std::strerror(errno));
            return false;
        }
        write(out);
        out.flush();
        if (!out) {
            error = "the file could not be written";
            return false;
        }
        return true;
    }
    const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::filesystem::path partial;
    const std::optional<int> fd = uniqueFile(folder, "." + target.filename().string() + ".", partial);
    if (!fd) {
        error = std::string(std::strerror(errno));
        return false;
    }
    // mkstemp makes the file private; a guide is no secret, so it gets the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(*fd, 0666 & ~mask);
    ::close(*fd);
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (out) {
            write(out);
            out.flush();
            written = static_cast<bool>(out);
        }
    }
    std::error_code renamed;
    if (written) {
        std::filesystem::rename(partial, target, renamed);
    }
    if (!written || renamed) {
        error = written ? renamed.message() : std::string("the file could not be written");
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

}
