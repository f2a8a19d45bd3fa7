// Where `kalvo-cli guide` writes and what its exit status says: a write that fails, a signal
// halfway, links and standard output named as files, texts that could drive a terminal.

#include "Fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace clitest;

namespace {

// Matches may overlap, since the search resumes one character on: "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text that is not well-formed XML counts as 0, so a check for more than 0 also proves that a
// guide cut short was closed properly.
size_t programmesIn(const std::string& xmltv)
{
    pugi::xml_document doc;
    if (!doc.load_string(xmltv.c_str()))
        return 0;
    const auto programmes = doc.child("tv").children("programme");
    return static_cast<size_t>(std::distance(programmes.begin(), programmes.end()));
}

size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

}

TEST_F(Cli, AResultThatCannotBeWrittenIsAFailureToldOnceWithAStatusOfItsOwn)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "5" });
    struct Case {
        std::vector<std::string> args;
        bool outputClosed; // as `| head -c 100` leaves it once head has its bytes
        std::string told;
    };
    // The third case writes the guide to a file that works, so what fails is the JSON on standard
    // output, and the message names the stream instead of the guide.
    const Case cases[] = {
        { { "guide", "127.0.0.2", "--xmltv", "/dev/full" }, false, "kalvo-cli: the guide could not be written to /dev/full: No space left on device\n" },
        { { "guide", "127.0.0.2" }, true, "kalvo-cli: the guide could not be written to standard output: Broken pipe\n" },
        { { "--json", "guide", "127.0.0.2", "--xmltv", (documents.path() / "g.xml").string() }, true, "kalvo-cli: standard output could not be written: Broken pipe\n" },
        { { "channels", "127.0.0.2" }, true, "kalvo-cli: standard output could not be written: Broken pipe\n" },
    };
    for (const Case& c : cases) {
        const Finished run = runCli(c.args, { .outputClosed = c.outputClosed });
        // wait() gives -1 for a program killed by a signal, so 3 also shows that the broken pipe
        // did not end it through SIGPIPE.
        EXPECT_EQ(run.status, 3) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_EQ(occurrences(run.err, "could not be written"), 1u) << run.err;
        EXPECT_EQ(run.err.find("wrote "), std::string::npos) << run.err;
    }
}

TEST_F(Cli, SigintOrSigtermEndsTheGuideWithWhatHadArrivedAndTheSignalsStatus)
{
    auto emulator = emulate({ "127.0.0.2:80,fault=slow:25@/EPG/Programs/getRange" }, { "--channels", "40" });
    struct Case {
        int signal;
        int status;
        bool toFile;
    };
    // The statuses are 128 plus the signal's number: 2 for SIGINT gives 130, 15 for SIGTERM gives
    // 143. The program must exit with them itself, as death by the signal would be reported as -1.
    for (const Case& c : { Case { SIGINT, 130, true }, Case { SIGTERM, 143, false } }) {
        const std::filesystem::path folder = documents.path() / std::to_string(c.signal);
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / "guide.xml";
        std::vector<std::string> args = { KALVO_CLI_PROGRAM, "guide", "127.0.0.2", "--days", "-1..1" };
        if (c.toFile)
            args.insert(args.end(), { "--xmltv", file.string() });
        // Both cases share the emulator and its log, so the requests of the earlier case are taken
        // off.
        const size_t before = emulator->requests("/EPG/Programs/getRange").size();
        RunningProgram guide(args);
        // Halfway through the programme requests (after the 14 day probes), however slowly the
        // machine lets it get there.
        const auto sentSoFar = [&] { return emulator->requests("/EPG/Programs/getRange").size() - before; };
        // Gives up after 3000 sleeps of 10 ms, 30 s at least; the 44 requests waited for are the
        // 14 probes and 30 of the 120 for programmes.
        for (int i = 0; i < 3000 && sentSoFar() < 14 + 30; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(sentSoFar(), 14u + 30) << "the guide never got halfway";
        guide.signal(c.signal);
        const Finished ended = guide.wait();

        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_NE(ended.err.find("the guide was interrupted"), std::string::npos) << ended.err;
        const std::string xmltv = c.toFile ? readAll(file) : ended.out;
        EXPECT_GT(programmesIn(xmltv), 0u) << xmltv.substr(0, 300);
        // A whole run takes 14 probes and 40 channels times 3 days, 134 requests; fewer shows that
        // the signal stopped the fetching.
        EXPECT_LT(emulator->requests("/EPG/Programs/getRange").size(), before + 14 + 40 * 3);
        if (c.toFile) {
            EXPECT_EQ(validate(file).status, 0) << validate(file).out;
            EXPECT_EQ(entriesIn(folder), 1u) << "a new file was left beside the guide";
        }
    }
}

TEST_F(Cli, TheXmltvGoesThroughLinksToWhereTheyPointAndStandardOutputIsTheRealOne)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "3" });
    const std::filesystem::path real = documents.path() / "real.xml";
    const std::filesystem::path link = documents.path() / "guide.xml";
    // The old text is no XML, so a programme found in real.xml later can only come from the new
    // guide.
    std::ofstream(real) << "an old guide";
    std::filesystem::create_symlink("real.xml", link);
    Finished run = runCli({ "guide", "127.0.0.2", "--xmltv", link.string() });
    ASSERT_EQ(run.status, 0) << run.err;
    // Renaming a finished file over the link's path would have replaced the link by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(programmesIn(readAll(real)), 0u);

    // A link to this process's standard output (as /dev/stdout is), which goes to a file.
    const std::filesystem::path captured = documents.path() / "captured.xml";
    const std::filesystem::path stdoutLink = documents.path() / "stdout";
    // /proc/self is resolved by the process that opens it, so in the child this leads to the
    // child's own descriptor 1, which is `output` below.
    std::filesystem::create_symlink("/proc/self/fd/1", stdoutLink);
    const int output = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(output, 0);
    run = runCli({ "guide", "127.0.0.2", "--xmltv", stdoutLink.string() }, { .output = output });
    ::close(output);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(stdoutLink));
    EXPECT_GT(programmesIn(readAll(captured)), 0u);
    EXPECT_EQ(entriesIn(documents.path()), 4u);
}

TEST_F(Cli, TextsThatWouldDriveATerminalReachItHarmlessAndTheXmltvKeepsThem)
{
    // A box of the test's own, whose channel and programme texts hold a carriage return and an
    // escape sequence.
    httplib::Server box;
    box.Get("/EPG/Programs/getRange", [](const httplib::Request& request, httplib::Response& response) {
        // A range of at most 1 is a probe and gets an empty list; a longer one starting at 1000
        // gets a programme from 1600 to 3400. The escapes in the raw string are JSON's, so the
        // control characters arise only when the reply is parsed.
        const bool probe = std::stoll(request.get_param_value("endTime")) - std::stoll(request.get_param_value("startTime")) <= 1;
        const long long start = std::stoll(request.get_param_value("startTime")) + 600;
        response.set_content(probe ? "[]" : "[{\"startTime\":" + std::to_string(start) + ",\"endTime\":" + std::to_string(start + 1800) + R"(,"name":"cr\rOVER","description":"\u001b[2J\u001b]0;title\u0007gone"}])", "application/json");
    });
    box.Get("/Live/Channels/getList", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"([{"id":"tele5","zap":1,"name":"Tele\r5"}])", "application/json");
    });
    // Bound before the thread starts, so the guide's first connection is not refused.
    ASSERT_TRUE(box.bind_to_port("127.0.0.4", 80));
    std::thread serving([&] { box.listen_after_bind(); });

    const Finished run = runCli({ "guide", "127.0.0.4" });
    // The server is stopped and its thread joined before the next ASSERT can return, because
    // destroying a joinable std::thread ends the whole test program.
    box.stop();
    serving.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find_first_of("\r\x1b\x07"), std::string::npos) << run.out;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(run.out.c_str())) << run.out;
    // An XML parser turns a raw carriage return into a newline, and the output holds none, so this
    // one came through as a character reference.
    EXPECT_STREQ(doc.child("tv").child("programme").child("title").text().get(), "cr\rOVER");
    // XML 1.0 does not allow the escape and bell characters, even as references, so only the
    // printable text around them stays.
    EXPECT_STREQ(doc.child("tv").child("programme").child("desc").text().get(), "[2J]0;titlegone");
    EXPECT_STREQ(doc.child("tv").child("channel").child("display-name").text().get(), "Tele\r5");
}
