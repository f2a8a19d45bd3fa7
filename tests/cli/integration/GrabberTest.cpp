// tv_grab_kalvo against kalvo-box-sim as the XMLTV tools call a grabber: tv_validate_grabber
// (which configures it, grabs days apart and together, and checks the files with
// tv_validate_file, tv_cat and tv_sort), and --configure answered on standard input.

#include "Fixture.h"

#include "tools/cli/Xmltv.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

using namespace clitest;

namespace {

class Grabber : public Cli {
protected:
    // The grabber with HOME in the test's folder, where its configuration and the app's saved
    // state (none) are looked for.
    Finished grab(std::vector<std::string> args, std::string input = {}) const
    {
        args.insert(args.begin(), TV_GRAB_KALVO_PROGRAM);
        return runProgram(args, { .environment = environment(), .input = std::move(input) });
    }
    std::vector<std::string> environment() const { return { "HOME=" + documents.path().string(), "XMLTV_SUPPLEMENT=/usr/share/xmltv" }; }
    std::filesystem::path configFile() const { return documents.path() / ".xmltv" / "tv_grab_kalvo.conf"; }
};

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The local midnight that begins the day `offset` days from today.
std::time_t midnight(int offset)
{
    std::time_t now = std::time(nullptr);
    std::tm day = *std::localtime(&now);
    day.tm_mday += offset;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    return std::mktime(&day);
}

}

TEST_F(Grabber, PassesTheXmltvToolsValidationConfiguringItselfOnTheBoxItFinds)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "6" });
    // The DTD is read from xmltv-util's own copy; nothing is fetched from outside.
    const Finished validated = runProgram({ "tv_validate_grabber", "--dtd-file", "/usr/share/xmltv/xmltv.dtd", TV_GRAB_KALVO_PROGRAM }, { .environment = environment() });
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
    EXPECT_NE(validated.out.find("Grabber validated ok."), std::string::npos) << validated.out;
}

TEST_F(Grabber, ConfigureAsksForTheBoxAndEachChannelAndTheGuideHoldsOnlyTheChosenDays)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "6" });
    // The box, then Tele 5 yes, Jedynka no, and all the others.
    Finished configured = grab({ "--configure" }, "127.0.0.2\nyes\nno\nall\n");
    ASSERT_EQ(configured.status, 0) << configured.err;
    EXPECT_NE(configured.err.find("Fetch Jedynka (jedynka.kalvo)? yes, no, all, none [yes]: "), std::string::npos) << configured.err;
    EXPECT_EQ(readAll(configFile()), "# tv_grab_kalvo: the box and the channels it fetches (channel=ID fetched, channel!ID not)\n"
                                     "box=127.0.0.2\nchannel=tele5.kalvo\nchannel!jedynka.kalvo\nchannel=dwojka.kalvo\nchannel=Film-2b1.kalvo\n"
                                     "channel=Info-2024.kalvo\nchannel=kanal--sport.kalvo\n");

    // Configured again with no answers at all, every choice stays.
    configured = grab({ "--configure" });
    ASSERT_EQ(configured.status, 0) << configured.err;
    EXPECT_NE(readAll(configFile()).find("channel!jedynka.kalvo\n"), std::string::npos);

    const std::filesystem::path file = documents.path() / "tomorrow.xml";
    const Finished grabbed = grab({ "--days", "1", "--offset", "1", "--output", file.string(), "--quiet" });
    ASSERT_EQ(grabbed.status, 0) << grabbed.err;
    EXPECT_EQ(grabbed.err, "");
    EXPECT_EQ(validate(file).status, 0) << validate(file).out;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    std::set<std::string> channels;
    for (pugi::xml_node channel : doc.child("tv").children("channel"))
        channels.insert(channel.attribute("id").value());
    EXPECT_EQ(channels, (std::set<std::string> { "tele5.kalvo", "dwojka.kalvo", "Film-2b1.kalvo", "Info-2024.kalvo", "kanal--sport.kalvo" }));
    // Tomorrow's programmes: those that start within it, also the one that runs into the day
    // after; not the one that began the evening before.
    const std::string first = kalvo::cli::xmltvTime(midnight(1)), last = kalvo::cli::xmltvTime(midnight(2));
    size_t programmes = 0;
    for (pugi::xml_node programme : doc.child("tv").children("programme")) {
        const std::string start = programme.attribute("start").value();
        EXPECT_GE(start, first);
        EXPECT_LT(start, last);
        ++programmes;
    }
    EXPECT_GT(programmes, 5u * 10);

    // Every channel of the box, chosen or not.
    const Finished listed = grab({ "--list-channels" });
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("<channel id=\"jedynka.kalvo\">"), std::string::npos) << listed.out;
}

TEST_F(Grabber, ConfigureOffersTheFirstBoxToAnswerTheSearchAsBoxesAnswerAtHome)
{
    // The emulator's own delays: each box answers some time in the first 10 s of the search.
    auto emulator = emulate({ "127.0.0.2:80", "127.0.0.3:80" }, { "--seed", "7", "--channels", "3" }, "1");
    const auto started = std::chrono::steady_clock::now();
    const Finished configured = grab({ "--configure" });
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(configured.status, 0) << configured.err;
    const std::string config = readAll(configFile());
    EXPECT_TRUE(config.find("box=127.0.0.2\n") != std::string::npos || config.find("box=127.0.0.3\n") != std::string::npos) << config;
    EXPECT_NE(config.find("channel=tele5.kalvo\n"), std::string::npos) << config;
    // The search's whole 12 s and more would mean it went on long after a box had answered.
    EXPECT_LT(tookMs, 12000) << "the search went on long after a box had answered";
}

TEST_F(Grabber, WithoutAUsableConfigurationNothingIsAskedOfTheNetwork)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "3" });
    struct Case {
        std::string config; // empty: no file
        std::vector<std::string> args;
        std::string told;
    };
    const Case cases[] = {
        { "", {}, "tv_grab_kalvo.conf cannot be read: run tv_grab_kalvo --configure first" },
        { "channel=tele5.kalvo\n", {}, "is not a configuration of tv_grab_kalvo: it names no box (a line box=ADDRESS)" },
        { "box=127.0.0.2\nchannels: all\n", {}, "line 2 is no setting: \"channels: all\"" },
        { "box=127.0.0.2/x\n", {}, "is neither a box address (HOST or HOST:PORT) nor the name of a saved box" },
        { "box=127.0.0.2\n", { "--days", "0" }, "--days" },
        { "box=127.0.0.2\n", { "--offset", "7" }, "--offset" },
        { "box=127.0.0.2\n", { "--ahdmegkeja" }, "--ahdmegkeja" },
    };
    for (const Case& c : cases) {
        std::filesystem::remove(configFile());
        if (!c.config.empty()) {
            std::filesystem::create_directories(configFile().parent_path());
            std::ofstream(configFile()) << c.config;
        }
        const Finished run = grab(c.args);
        EXPECT_EQ(run.status, 2) << c.config << ": " << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
    EXPECT_TRUE(emulator->log().empty());
}
