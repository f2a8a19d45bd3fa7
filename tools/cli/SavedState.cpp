#include "tools/cli/SavedState.h"

#include "app/libs/api/files.h"
#include "tools/cli/Values.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvo::cli {

SaveData readSavedState(const std::filesystem::path& documents)
{
    const engine::Files files { .documentsDir = documents };
    return saveDataFromJson(files::readTable(files, "data.js"));
}

SavedStateLock::SavedStateLock(const std::filesystem::path& documents, const std::function<void()>& onWait)
{
    std::error_code ignored;
    std::filesystem::create_directories(documents, ignored);
    m_fd = ::open(documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (onWait)
        onWait();
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

SavedStateLock::~SavedStateLock()
{
    // Closing the folder lets the lock go.
    if (m_fd >= 0)
        ::close(m_fd);
}

SaveData loadSavedState(const std::filesystem::path& documents)
{
    const engine::Files files { .documentsDir = documents };
    return saveDataFromJson(files::loadTable(files, toJson(SaveData {}), "data.js"));
}

std::optional<ResolvedBox> resolveBox(const std::string& given, const SaveData& saved, std::string& error)
{
    const BoxEntry* named = nullptr;
    for (const BoxEntry& entry : saved.stbList) {
        if (entry.name != given)
            continue;
        if (named && named->ip != entry.ip) {
            error = "two saved boxes are named \"" + given + "\" (" + named->ip + " and " + entry.ip + "): give the address";
            return std::nullopt;
        }
        named = &entry;
    }
    if (named) {
        if (!isHostAndPort(named->ip)) {
            error = "the saved box \"" + given + "\" has the address \"" + named->ip + "\", which is not HOST or HOST:PORT";
            return std::nullopt;
        }
        const std::string label = named->ip == given ? "box " + given : "box " + given + " (" + named->ip + ")";
        return ResolvedBox { named->ip, label };
    }
    if (given == noBoxAddress) {
        error = std::string(noBoxAddress) + " stands for no box: give a box's address";
        return std::nullopt;
    }
    if (!isHostAndPort(given)) {
        error = "\"" + given + "\" is neither a box address (HOST or HOST:PORT) nor the name of a saved box";
        return std::nullopt;
    }
    return ResolvedBox { given, "box " + given };
}

}
