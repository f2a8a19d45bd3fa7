/*
 * Carries a document from memory to a descriptor, by way of a buffer and, for ordinary files, a
 * temporary file that is renamed at the end. open() decides which kind of target it is, write()
 * and writeAt() fill it, and commit() must follow, since the destructor throws away both unwritten
 * bytes and an unrenamed file. The first error sticks in m_errno and turns later writes into
 * no-ops, so callers may check once at the end. One static path, shared by all objects, lets a
 * signal handler remove the temporary file.
 */
#include "tools/cli/OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::cli {

namespace {

// Writes go out in pieces of about this size.
constexpr size_t bufferBytes = 1 << 20;
// As the kernel does when it resolves a name.
constexpr int maxLinksFollowed = 40;

// The new file being written, for removeUnfinishedFile(): one at a time, kept where a signal
// handler can read it without allocating.
char unfinishedPath[PATH_MAX];
// Of a type a signal handler may read while the main code changes it.
volatile std::sig_atomic_t hasUnfinished = 0;

// The flag is down while the path is copied, so a signal in between never finds half a name. A
// path that does not fit is not registered, and a signal then leaves that file alone.
void setUnfinished(const std::filesystem::path& path)
{
    hasUnfinished = 0;
    const std::string& text = path.native();
    if (text.size() >= sizeof unfinishedPath)
        return;
    std::memcpy(unfinishedPath, text.c_str(), text.size() + 1);
    hasUnfinished = 1;
}

// Device and inode together identify a file whatever name it was reached by.
bool isSameFile(const struct stat& a, int fd)
{
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file `path` leads to once symbolic links are followed; it need not exist.
std::filesystem::path followLinks(std::filesystem::path path, std::string& error)
{
    for (int i = 0; i < maxLinksFollowed; ++i) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::error_code failed;
        const std::filesystem::path link = std::filesystem::read_symlink(path, failed);
        if (failed) {
            error = failed.message();
            return {};
        }
        // A relative link counts from the folder that holds it: /a/b pointing to c leads to /a/c.
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    // Links that lead in a circle end here after 40 steps.
    error = std::strerror(ELOOP);
    return {};
}

}

OutputFile::OutputFile(int fd, bool ownsFd, std::string name)
    : m_fd(fd)
    , m_ownsFd(ownsFd)
    , m_name(std::move(name))
{
    m_buffer.reserve(bufferBytes);
}

OutputFile::~OutputFile()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    if (!m_newFile.empty()) {
        hasUnfinished = 0;
        ::unlink(m_newFile.c_str());
    }
}

std::unique_ptr<OutputFile> OutputFile::standardOutput()
{
    return std::unique_ptr<OutputFile>(new OutputFile(STDOUT_FILENO, false, "standard output"));
}

std::unique_ptr<OutputFile> OutputFile::open(const std::filesystem::path& path, std::string& error)
{
    struct stat status {};
    // stat() follows links, so a link to a device or to a stream's file is recognised as what it
    // leads to.
    if (::stat(path.c_str(), &status) == 0) {
        for (int stream : { STDOUT_FILENO, STDERR_FILENO }) {
            if (isSameFile(status, stream))
                return std::unique_ptr<OutputFile>(new OutputFile(stream, false, path.string()));
        }
        if (S_ISDIR(status.st_mode)) {
            error = std::strerror(EISDIR);
            return nullptr;
        }
        if (!S_ISREG(status.st_mode)) {
            // Neither created nor truncated, as it exists already; O_NOCTTY keeps a terminal from
            // becoming the process's controlling one.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                error = std::strerror(errno);
                return nullptr;
            }
            return std::unique_ptr<OutputFile>(new OutputFile(fd, true, path.string()));
        }
    }

    const std::filesystem::path target = followLinks(path, error);
    if (target.empty())
        return nullptr;
    // The new file has to be in the target's own folder, because rename() cannot move a file to
    // another file system. A bare name has no parent path and means the current folder.
    const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Replaces the X's in `pattern` with the name it chose, so `pattern` is the real path from
    // here on.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // mkstemp makes the file private; the document gets the mode of the file it replaces, or
    // the one a new file gets.
    mode_t mode = 0;
    if (::stat(target.c_str(), &status) == 0) {
        mode = status.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    auto file = std::unique_ptr<OutputFile>(new OutputFile(fd, true, path.string()));
    file->m_newFile = pattern;
    file->m_target = target;
    setUnfinished(file->m_newFile);
    return file;
}

void OutputFile::write(std::string_view bytes)
{
    if (failed())
        return;
    // Counts bytes accepted, including those still in the buffer.
    m_size += bytes.size();
    m_buffer.append(bytes);
    if (m_buffer.size() >= bufferBytes)
        flush();
}

void OutputFile::writeAt(uint64_t offset, std::string_view bytes)
{
    // The bytes to be written over may still be in the buffer, so they go out first. pwrite()
    // leaves the file position alone, and later appends carry on at the end.
    if (failed() || !flush())
        return;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in; without this the loop would
            // never end.
            fail(written < 0 ? errno : EIO);
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
        offset += static_cast<uint64_t>(written);
    }
}

bool OutputFile::flush()
{
    std::string_view left = m_buffer;
    while (!left.empty() && !failed()) {
        // May take only part of the bytes; the loop goes on with the rest.
        const ssize_t written = ::write(m_fd, left.data(), left.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(written < 0 ? errno : EIO);
        else
            left.remove_prefix(static_cast<size_t>(written));
    }
    m_buffer.clear();
    return !failed();
}

void OutputFile::fail(int error)
{
    // Later errors are often only consequences, so the first is kept.
    if (m_errno == 0)
        m_errno = error;
}

std::string OutputFile::error() const
{
    return std::strerror(m_errno);
}

bool OutputFile::commit()
{
    flush();
    // Closed before the rename, as close() can still report a write error, and the target must not
    // be replaced then.
    if (m_ownsFd && ::close(m_fd) != 0)
        fail(errno);
    // Cleared even if close() failed, so the destructor does not close the descriptor again.
    m_ownsFd = false;
    if (m_newFile.empty())
        return !failed();
    if (!failed() && ::rename(m_newFile.c_str(), m_target.c_str()) != 0)
        fail(errno);
    hasUnfinished = 0;
    if (failed())
        ::unlink(m_newFile.c_str());
    // Tells the destructor that there is nothing left to remove.
    m_newFile.clear();
    return !failed();
}

void OutputFile::removeUnfinishedFile()
{
    // Calls only unlink(), which is allowed in a signal handler, on a path copied beforehand.
    if (hasUnfinished)
        ::unlink(unfinishedPath);
}

}
