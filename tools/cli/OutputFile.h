#pragma once

// Where a document the user asked for goes: standard output, or the file named on the command
// line, written through a buffer straight to its descriptor so that a failure is seen where it
// happens and told with its reason.
//
// A named target is reached as the user would expect of a shell's redirection, without ever
// being replaced by something else:
//  - a name of this process's standard output or standard error (/dev/stdout, /proc/self/fd/1,
//    or the file that stream goes to) is that stream, written as it stands;
//  - a device, a FIFO or a socket is opened and written as it stands (it stays what it was);
//    a folder is refused;
//  - otherwise the target is the file the name leads to once symbolic links are followed (the
//    links stay, and what they point to gets the document). The document is written into a
//    new file beside it, which takes its place only when the whole document is written: an
//    interrupted or failed run leaves the target as it was and nothing beside it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kalvo::cli {

class OutputFile {
public:
    // Standard output.
    static std::unique_ptr<OutputFile> standardOutput();
    // The target named `path`, as above; null, with the reason in `error`, when it cannot be
    // opened or no new file can be made beside it.
    static std::unique_ptr<OutputFile> open(const std::filesystem::path& path, std::string& error);

    // A new file not yet in its target's place is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // "standard output", or the path as it was given.
    const std::string& name() const { return m_name; }
    bool isStandardOutput() const { return m_fd == 1; }
    // Whether the document goes into a new file, which can be written over (writeAt).
    bool isNewFile() const { return !m_newFile.empty(); }

    // Appends to the document. After the first failure nothing more is written.
    void write(std::string_view bytes);
    // Writes over bytes written before, at `offset` from the document's start (a new file only).
    void writeAt(uint64_t offset, std::string_view bytes);
    // The bytes of the document so far.
    uint64_t size() const { return m_size; }

    bool failed() const { return m_errno != 0; }
    // Why it failed: "No space left on device".
    std::string error() const;

    // Ends the document: writes what is buffered, and puts a new file in its target's place.
    // False when any of it failed (see error()); a new file is then removed.
    bool commit();

    // For a handler of a fatal signal: removes the new file that is being written, if any. Safe
    // in a signal handler.
    static void removeUnfinishedFile();

private:
    OutputFile(int fd, bool ownsFd, std::string name);
    bool flush();
    void fail(int error);

    int m_fd;
    bool m_ownsFd;
    std::string m_name;
    std::filesystem::path m_newFile; // empty: written as it stands
    std::filesystem::path m_target;  // where the new file goes at commit
    std::string m_buffer;
    uint64_t m_size = 0;
    int m_errno = 0;
};

}
