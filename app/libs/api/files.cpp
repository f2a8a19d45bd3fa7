#include "app/libs/api/files.h"

#include "app/libs/api/jsonWalk.h"

#include "engine/platform/OwnFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace kalvo::files {

namespace {

// Walks a document without building it: false (which ends the walk) at the first error or
// at nesting deeper than maxDocumentDepth.
class DepthCheck final : public JsonWalk {
public:
    bool start_object(std::size_t) override { return ++m_depth <= maxDocumentDepth; }
    bool end_object() override { return --m_depth >= 0; }
    bool start_array(std::size_t) override { return ++m_depth <= maxDocumentDepth; }
    bool end_array() override { return --m_depth >= 0; }

private:
    int m_depth = 0;
};

// The temporary names of saves into `target`: the name, ".saving-" and six letters or digits.
bool isTemporaryOf(const std::string& entry, const std::string& target)
{
    const std::string prefix = target + ".saving-";
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A save lasts milliseconds: a temporary file untouched for this long belongs to none that
// still runs (another process's save into the same folder included).
constexpr auto abandonedAfter = std::chrono::minutes(2);

// Makes the rename itself durable.
void syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}

bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name, std::string* failure)
{
    auto fail = [failure](const char* step) {
        if (failure)
            *failure = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    const std::filesystem::path target = files.path(name, engine::BaseDir::documents);
    // A name of its own for every save, made here and never followed if something else stands
    // there: two writers on one folder never write into each other's file, and a link planted
    // under a temporary name leads nowhere.
    std::string temporary = target.string() + ".saving-XXXXXX";

    // Invalid UTF-8 in a text becomes U+FFFD instead of failing the whole save.
    const std::string bytes = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail("create");
    const char* failed = !engine::writeAll(fd, bytes) ? "write" : ::fsync(fd) != 0 ? "sync" : nullptr;
    if (::close(fd) != 0 && !failed)
        failed = "close";
    // The rename replaces what stands under the target's name (a link too), never what it
    // points to.
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0)
        failed = "rename";
    if (failed) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
        return fail(failed);
    }
    syncDirectory(target.parent_path());
    return true;
}

nlohmann::json readTable(const engine::Files& files, const std::string& name)
{
    // A link, a FIFO or a device planted under the name is no document of ours.
    const int fd = engine::openOwnFile(files.path(name, engine::BaseDir::documents), O_RDONLY);
    if (fd < 0)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    std::string contents;
    char chunk[1 << 16];
    for (ssize_t got; contents.size() <= maxDocumentBytes && (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return nlohmann::json(nlohmann::json::value_t::discarded);
        }
        contents.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    DepthCheck check;
    if (contents.size() > maxDocumentBytes || !nlohmann::json::sax_parse(contents, &check))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(contents, nullptr, false);
}

nlohmann::json loadTable(const engine::Files& files, const nlohmann::json& defaults, const std::string& name)
{
    const std::filesystem::path target = files.path(name, engine::BaseDir::documents);
    engine::removeAbandonedFiles(target.parent_path(), [&](const std::string& entry) { return isTemporaryOf(entry, target.filename().string()); }, abandonedAfter);
    nlohmann::json stored = readTable(files, name);
    if (stored.is_discarded() || !stored.is_object())
        return defaults;

    bool gained = false;
    if (defaults.is_object()) {
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // Only missing top-level members are filled in; json values copy deeply.
            if (!stored.contains(it.key())) {
                stored[it.key()] = it.value();
                gained = true;
            }
        }
    }
    // A document that gained nothing is already what would be written: a durable save is a
    // flush to the disk, which the start (this runs before its first frame) need not wait for.
    if (gained)
        saveTable(files, stored, name);
    return stored;
}

}
