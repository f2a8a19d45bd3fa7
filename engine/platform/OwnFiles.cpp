/*
 * Opens, fills and clears away files by descriptor and by folder entry, judging what really stands
 * at a path before using it. openOwnFile() returns a descriptor that the caller must close, and
 * writeAll() can then fill it. removeAbandonedFiles() works apart from them.
 */
#include "engine/platform/OwnFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

int openOwnFile(const std::filesystem::path& file, int flags, mode_t mode, Links links)
{
    // Not waiting: a FIFO without a writer (or reader) would hold the open until one comes.
    const int fd = ::open(file.c_str(), flags | (links == Links::refused ? O_NOFOLLOW : 0) | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // Set after close(), which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, std::string_view bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers
        // the remaining 6.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

void removeAbandonedFiles(const std::filesystem::path& folder, const std::function<bool(const std::string& name)>& isTemporary, std::chrono::seconds olderThan)
{
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        // is_regular_file() follows links, so the link test is needed as well.
        if (!isTemporary(entry.path().filename().string()) || entry.is_symlink(ignored) || !entry.is_regular_file(ignored))
            continue;
        const auto written = entry.last_write_time(ignored);
        if (!ignored && now - written > olderThan)
            std::filesystem::remove(entry.path(), ignored);
    }
}

}
