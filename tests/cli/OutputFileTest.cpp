// Where kalvo-cli writes a file the user named: a regular file is replaced whole, anything else
// that already exists (a device, a FIFO) is written where it stands and stays what it was.

#include "tools/cli/GuideExport.h"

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
using kalvo::cli::writeFileWhole;

struct TempFolder {
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kalvo-outfile-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

auto writes(const std::string& text)
{
    return [text](std::ostream& out) { out << text; };
}

TEST(OutputFile, ARegularFileIsReplacedWholeAndNothingIsLeftBeside)
{
    TempFolder folder;
    const fs::path target = folder.path / "guide.xml";
    std::ofstream(target) << "an older and much longer guide";
    std::string error;
    ASSERT_TRUE(writeFileWhole(target, writes("<tv/>"), error)) << error;
    EXPECT_EQ(readAll(target), "<tv/>");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(OutputFile, AFifoIsWrittenInPlaceAndStaysAFifo)
{
    TempFolder folder;
    const fs::path fifo = folder.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readAll(fifo); });
    std::string error;
    const bool written = writeFileWhole(fifo, writes("<tv>through the pipe</tv>"), error);
    reader.join();
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(received, "<tv>through the pipe</tv>");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(OutputFile, ADeviceNodeIsWrittenInPlaceAndStaysADevice)
{
    // The real /dev/null is only written to, as any program may; it must stay a device.
    std::string error;
    ASSERT_TRUE(writeFileWhole("/dev/null", writes("<tv/>"), error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A node of the same device of the test's own, in its own folder (root only; a folder on a
    // file system mounted nodev refuses to open it, which is fine: it stays a device too).
    TempFolder folder;
    const fs::path node = folder.path / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    (void)writeFileWhole(node, writes("<tv/>"), error);
    EXPECT_TRUE(fs::is_character_file(node));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(OutputFile, ASymlinkToADeviceIsWrittenThroughAndKept)
{
    TempFolder folder;
    const fs::path link = folder.path / "out.xml";
    fs::create_symlink("/dev/null", link);
    std::string error;
    ASSERT_TRUE(writeFileWhole(link, writes("<tv/>"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}
