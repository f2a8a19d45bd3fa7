/*
 * Gives a command the app's saved state from "data.js" in the documents folder and turns the
 * user's word for a box into an address. A command that changes the state takes the lock first,
 * then loads, and keeps the lock until it has saved; otherwise another run could save in between.
 * resolveBox() touches no file: it works on the state already read.
 */
#include "tools/cli/SavedState.h"

#include "app/libs/api/address.h"
#include "app/libs/api/files.h"
#include "tools/cli/Values.h"

#include <algorithm>
#include <cctype>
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
    // A failure to make the folder needs no handling here, as the open that follows then fails and
    // leaves m_fd at -1.
    std::error_code ignored;
    std::filesystem::create_directories(documents, ignored);
    // The lock sits on the folder itself, so no lock file is left behind. O_CLOEXEC keeps a
    // program started meanwhile from inheriting the descriptor and holding the lock on.
    m_fd = ::open(documents.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Tried first without waiting, so that `onWait` is called only when the lock is not to be had
    // at once.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (onWait)
        onWait();
    // A signal can break off the wait, which then starts again; another error ends it without the
    // lock.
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

namespace {

// A saved address as the app sends it: a quad typed with leading zeros goes to the decimal host
// it shows ("192.168.001.020" to 192.168.1.20).
std::string asSent(const std::string& saved)
{
    return address::addressToSend(saved).value_or(saved);
}

// Why ADDRESS, which a resolver would read as a number, is no box's address.
std::string numberError(const std::string& given, std::string_view host)
{
    const std::optional<std::string> decimal = address::decimalQuad(host);
    if (!decimal)
        return "\"" + given + "\" is not an IPv4 address as a box has one (four decimal numbers from 0 to 255, as 192.168.1.20): it would reach another host than it shows";
    if (*decimal == "0.0.0.0")
        return "\"" + given + "\" names no box: give a box's address";
    return "\"" + given + "\" is not an IPv4 address as a box has one: numbers with leading zeros are read as octal; write " + *decimal;
}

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
        const std::string address = asSent(named->ip);
        if (!isHostAndPort(address)) {
            error = "the saved box \"" + given + "\" has the address \"" + named->ip + "\", which is not HOST or HOST:PORT";
            return std::nullopt;
        }
        // A box named after its own address is not shown twice, as "box X (X)" would.
        const std::string label = named->ip == given ? "box " + given : "box " + given + " (" + named->ip + ")";
        return ResolvedBox { address, label };
    }
    if (given == noBoxAddress) {
        error = std::string(noBoxAddress) + " stands for no box: give a box's address";
        return std::nullopt;
    }
    if (!isHostAndPort(given)) {
        // A host of a host's characters that is refused is a number read otherwise than shown.
        const std::string_view host = std::string_view(given).substr(0, given.rfind(':'));
        const bool hostCharacters = !host.empty() && std::ranges::all_of(host, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; });
        const bool numberRefused = hostCharacters && address::isNumeric(host) && !isHostAndPort(host);
        error = numberRefused ? numberError(given, host) : "\"" + given + "\" is neither a box address (HOST or HOST:PORT) nor the name of a saved box";
        return std::nullopt;
    }
    return ResolvedBox { given, "box " + given };
}

}
