// Where kalvo-cli writes a file the user named: a regular file is replaced whole (also through
// links, which stay), anything else that exists (a device, a FIFO, this process's own output)
// is written where it stands and stays what it was; a failure is seen and leaves the target as
// it was.

#include "tools/cli/OutputFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kalvo::cli::OutputFile;

struct TempFolder {
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kalvo-outfile-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
    fs::path path;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens `target`, writes `text` and commits; the error when any of it failed.
std::string writeWhole(const fs::path& target, const std::string& text)
{
    std::string error;
    std::unique_ptr<OutputFile> file = OutputFile::open(target, error);
    if (!file)
        return "cannot open: " + error;
    file->write(text);
    return file->commit() ? std::string() : file->error();
}

TEST(OutputFile, ARegularFileIsReplacedWholeKeepingItsModeAndNothingIsLeftBeside)
{
    TempFolder folder;
    const fs::path target = folder.path / "guide.xml";
    std::ofstream(target) << "an older and much longer guide";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(writeWhole(target, "<tv/>"), "");
    EXPECT_EQ(readAll(target), "<tv/>");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder.entries(), 1u);
}

TEST(OutputFile, ADocumentNotCommittedLeavesTheTargetAsItWasAndNothingBeside)
{
    TempFolder folder;
    const fs::path target = folder.path / "guide.xml";
    std::ofstream(target) << "the last whole guide";
    {
        std::string error;
        std::unique_ptr<OutputFile> file = OutputFile::open(target, error);
        ASSERT_TRUE(file) << error;
        file->write("<tv><programme");
        EXPECT_EQ(folder.entries(), 2u); // the new file beside the target
    }
    EXPECT_EQ(readAll(target), "the last whole guide");
    EXPECT_EQ(folder.entries(), 1u);

    // A fatal signal's handler takes the new file away as well.
    std::string error;
    std::unique_ptr<OutputFile> file = OutputFile::open(target, error);
    ASSERT_TRUE(file) << error;
    file->write("<tv>");
    OutputFile::removeUnfinishedFile();
    EXPECT_EQ(folder.entries(), 1u);
    EXPECT_EQ(readAll(target), "the last whole guide");
}

TEST(OutputFile, LinksAreFollowedToTheFileTheyNameAndStayLinks)
{
    TempFolder folder;
    fs::create_directory(folder.path / "real");
    const fs::path real = folder.path / "real" / "real.xml";
    std::ofstream(real) << "old";
    struct Case {
        const char* name;
        fs::path link;   // what the user names
        fs::path points; // what it points to, as written in the link
        fs::path lands;  // the file that gets the document
    };
    const Case cases[] = {
        { "absolute link", folder.path / "abs.xml", real, real },
        { "relative link", folder.path / "rel.xml", "real/real.xml", real },
        { "link to a link", folder.path / "twice.xml", "rel.xml", real },
        { "link to nothing yet", folder.path / "dangling.xml", "real/new.xml", folder.path / "real" / "new.xml" },
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.points, c.link);
        EXPECT_EQ(writeWhole(c.link, std::string("<tv>") + c.name + "</tv>"), "") << c.name;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        EXPECT_EQ(fs::read_symlink(c.link), c.points) << c.name;
        EXPECT_EQ(readAll(c.lands), std::string("<tv>") + c.name + "</tv>") << c.name;
    }
    EXPECT_EQ(folder.entries(), 5u); // the four links and the folder: nothing left beside them
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(folder.path / "real"), fs::directory_iterator())), 2u);

    // A loop of links is refused.
    fs::create_symlink("loop-b", folder.path / "loop-a");
    fs::create_symlink("loop-a", folder.path / "loop-b");
    EXPECT_NE(writeWhole(folder.path / "loop-a", "<tv/>"), "");
}

TEST(OutputFile, TheProcesssOwnOutputIsWrittenAsItStands)
{
    // Standard output goes, for this test, to a regular file; a link to /proc/self/fd/1 (as
    // /dev/stdout is one) and that file's own name are both that output.
    TempFolder folder;
    const fs::path captured = folder.path / "captured.xml";
    const fs::path link = folder.path / "stdout";
    fs::create_symlink("/proc/self/fd/1", link);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int into = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(into, 0);
    ::dup2(into, STDOUT_FILENO);
    ::close(into);
    std::string error;
    std::unique_ptr<OutputFile> throughLink = OutputFile::open(link, error);
    std::unique_ptr<OutputFile> byName = OutputFile::open(captured, error);
    const bool bothStreams = throughLink && byName && throughLink->isStandardOutput() && byName->isStandardOutput();
    if (throughLink) {
        throughLink->write("<tv>one</tv>\n");
        throughLink->commit();
    }
    if (byName) {
        byName->write("<tv>two</tv>\n");
        byName->commit();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(bothStreams) << error;
    EXPECT_EQ(readAll(captured), "<tv>one</tv>\n<tv>two</tv>\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(folder.entries(), 2u);
}

TEST(OutputFile, AFifoIsWrittenInPlaceAndStaysAFifo)
{
    TempFolder folder;
    const fs::path fifo = folder.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readAll(fifo); });
    const std::string error = writeWhole(fifo, "<tv>through the pipe</tv>");
    reader.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(received, "<tv>through the pipe</tv>");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.entries(), 1u);
}

TEST(OutputFile, ADeviceNodeIsWrittenInPlaceAndStaysADevice)
{
    // The real /dev/null is only written to, as any program may; it must stay a device.
    EXPECT_EQ(writeWhole("/dev/null", "<tv/>"), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    TempFolder folder;
    const fs::path link = folder.path / "out.xml";
    fs::create_symlink("/dev/null", link);
    EXPECT_EQ(writeWhole(link, "<tv/>"), "");
    EXPECT_TRUE(fs::is_symlink(link));

    // A node of the same device of the test's own, in its own folder (root only; a folder on a
    // file system mounted nodev refuses to open it, which is fine: it stays a device too).
    const fs::path node = folder.path / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    (void)writeWhole(node, "<tv/>");
    EXPECT_TRUE(fs::is_character_file(node));
    EXPECT_EQ(folder.entries(), 2u);
}

TEST(OutputFile, AFailedWriteIsToldWithItsReason)
{
    // /dev/full takes nothing: the first write that reaches it fails, and so does the commit.
    EXPECT_EQ(writeWhole("/dev/full", std::string(3 << 20, 'x')), "No space left on device");
    EXPECT_EQ(writeWhole("/dev/full", "<tv/>"), "No space left on device");

    TempFolder folder;
    EXPECT_EQ(writeWhole(folder.path, "<tv/>"), "cannot open: Is a directory");
    EXPECT_EQ(writeWhole(folder.path / "no-such-folder" / "guide.xml", "<tv/>"), "cannot open: No such file or directory");
}

}
