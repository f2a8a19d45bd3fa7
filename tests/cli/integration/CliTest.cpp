// kalvo-cli against kalvo-box-sim, inside a private network namespace (scripts/netns-run):
// boxes on 127.0.0.2 and 127.0.0.3 port 80, the content server on 127.0.0.1:8080, and the
// search multicast on loopback only.

#include "Fixture.h"

#include "tools/cli/Xmltv.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <cctype>
#include <thread>

using namespace clitest;
using testsupport::BoxSimProcess;
using nlohmann::json;

namespace {

// Every programme in an XMLTV file: channel id and start -> title.
std::map<std::pair<std::string, std::string>, std::string> xmltvProgrammes(const std::filesystem::path& file)
{
    // A file that fails to load is reported without stopping the test: gtest's fatal ASSERT macros
    // work only in functions that return void, and this one returns a map.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file.c_str()));
    std::map<std::pair<std::string, std::string>, std::string> programmes;
    // Two programmes with the same channel and start share one entry, so the map's size counts
    // distinct pairs.
    for (pugi::xml_node programme : doc.child("tv").children("programme"))
        programmes[{ programme.attribute("channel").value(), programme.attribute("start").value() }] = programme.child("title").text().get();
    return programmes;
}

// What the box served to the programme requests of the log, asked again (the emulator's guide
// is the same for the same channel and time): channel id and start -> title.
std::map<std::pair<std::string, std::string>, std::string> servedProgrammes(const BoxSimProcess& emulator)
{
    // The replayed requests go to the same emulated box, so a test that counts programme requests
    // has to do so before it calls this.
    httplib::Client box("127.0.0.2", 80);
    std::map<std::pair<std::string, std::string>, std::string> programmes;
    for (const json& request : emulator.requests("/EPG/Programs/getRange")) {
        const json& query = request["query"];
        // A day probe spans at most one second. A request without both times counts as 0 - 0 and
        // is skipped as well.
        if (std::stoll(query.value("endTime", "0")) - std::stoll(query.value("startTime", "0")) <= 1)
            continue; // a day probe
        // The query is sent exactly as it was logged, so no second round of decoding and encoding
        // can change a channel id such as "Film+1".
        const auto reply = box.Get("/EPG/Programs/getRange?" + request.value("rawQuery", ""));
        EXPECT_TRUE(reply);
        if (!reply)
            continue;
        for (const json& programme : json::parse(reply->body)) {
            // The keys come from the same functions that the XMLTV tests cover, so comparing the
            // maps checks that programmes are complete and titled right, not how ids are mapped.
            const std::string channel = kalvo::cli::xmltvChannelId(query.value("channelId", ""));
            // The start is written in this process's time zone, so the keys match the file only if
            // kalvo-cli ran in the same zone.
            const std::string start = kalvo::cli::xmltvTime(programme["startTime"].get<std::time_t>());
            // A programme that the box returns for two neighbouring days is kept once, as emplace
            // leaves an existing entry alone.
            programmes.emplace(std::pair(channel, start), programme.value("name", ""));
        }
    }
    return programmes;
}

}

TEST_F(Cli, DiscoverFindsTheEmulatedBoxesAndSavesThemAsTheAppDoes)
{
    auto emulator = emulate({ "127.0.0.2:80", "127.0.0.3:80" });
    const std::string folder = documents.path().string();

    Finished found = runCli({ "--documents", folder, "--json", "discover", "--time", "1500", "--save" });
    ASSERT_EQ(found.status, 0) << found.err;
    // A set, because the boxes may answer the search in either order.
    std::set<std::string> addresses;
    // The parsed result is held by name so that the loop refers to a value that outlives it.
    const json first = found.json();
    for (const json& box : first["boxes"]) {
        addresses.insert(box["ip"]);
        EXPECT_TRUE(box["new"]) << box;
    }
    EXPECT_EQ(addresses, (std::set<std::string> { "127.0.0.2", "127.0.0.3" }));
    // The search went out once, as the app sends it.
    const auto searches = emulator->requests("*");
    // One datagram serves both boxes. The check is fatal because the next line reads the first
    // entry.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_NE(searches[0]["body"].get<std::string>().find("ST: urn:kalvo:RemoteControlServer:1\r\n"), std::string::npos);

    // Saved as the registry saves them: named after their address; a second search adds nothing.
    Finished boxes = runCli({ "--documents", folder, "--json", "boxes" });
    ASSERT_EQ(boxes.status, 0);
    ASSERT_EQ(boxes.json()["boxes"].size(), 2u);
    EXPECT_EQ(boxes.json()["boxes"][0]["name"], boxes.json()["boxes"][0]["ip"]);
    found = runCli({ "--documents", folder, "--json", "discover", "--time", "1500", "--save" });
    ASSERT_EQ(found.status, 0);
    const json second = found.json();
    EXPECT_EQ(second["boxes"].size(), 2u);
    for (const json& box : second["boxes"])
        EXPECT_FALSE(box["new"]) << box;
    EXPECT_EQ(runCli({ "--documents", folder, "--json", "boxes" }).json()["boxes"].size(), 2u);

    // A box named in the saved list is reached by its name.
    std::ofstream(documents.path() / "data.js") << R"({"stbList":[{"ip":"127.0.0.3","name":"Salon"}],"stbActive":"127.0.0.2"})";
    Finished byName = runCli({ "--documents", folder, "probe", "Salon" });
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_NE(byName.out.find("Salon (127.0.0.3) answers"), std::string::npos) << byName.out;
}

TEST_F(Cli, DiscoverWaitsForAnotherRunThatSavesBoxesAndKeepsWhatItSaved)
{
    auto emulator = emulate({ "127.0.0.2:80" });
    const std::string folder = documents.path().string();
    // This test stands for a run that is saving boxes: it holds the folder's lock, and writes
    // its box while the search waits.
    const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // A flock lasts as long as any descriptor of the same open file. O_CLOEXEC above keeps the
    // kalvo-cli child from inheriting this one, which would leave the lock held after the close
    // below.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    Finished found;
    // A thread of its own, because runCli returns only when the program has ended, and that cannot
    // happen while this test holds the lock.
    std::thread search([&] { found = runCli({ "--documents", folder, "discover", "--time", "500", "--save" }); });
    // Three times the 500 ms search time: a run that ignored the lock would have sent its search
    // by the end of this sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the lock is released.
    std::ofstream(documents.path() / "data.js") << R"({"stbList":[{"ip":"10.0.0.9","name":"Salon"}],"stbActive":"10.0.0.9"})";
    // Not fatal on purpose: an ASSERT would return while the thread is still joinable, and
    // destroying such a thread ends the whole test program.
    EXPECT_TRUE(emulator->requests("*").empty()) << "the search waited for the lock";
    ::close(lock);
    // Only after the join may the result be read, as the thread writes it without any other
    // synchronisation.
    search.join();

    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.err.find("waiting for another kalvo-cli run"), std::string::npos) << found.err;
    const json saved = json::parse(std::ifstream(documents.path() / "data.js"));
    // The search must read the list after it gets the lock. Had it read earlier, its save would
    // have overwritten "Salon"; instead the new box is appended and the active box stays.
    ASSERT_EQ(saved["stbList"].size(), 2u) << saved.dump();
    EXPECT_EQ(saved["stbList"][0]["name"], "Salon");
    EXPECT_EQ(saved["stbList"][1]["ip"], "127.0.0.2");
    EXPECT_EQ(saved["stbActive"], "10.0.0.9");
}

TEST_F(Cli, ASavedStateNestedTooDeepReadsAsNoBoxes)
{
    // The box comes first and the JSON is well formed, so only the 100000 nested arrays stand in
    // the way. A reader that recursed once per level could run out of stack; the command has to
    // succeed with an empty list.
    std::ofstream(documents.path() / "data.js") << "{\"stbList\":[{\"ip\":\"10.0.0.9\"}],\"x\":" << std::string(100000, '[') << std::string(100000, ']') << "}";
    const Finished boxes = runCli({ "--documents", documents.path().string(), "--json", "boxes" });
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    EXPECT_TRUE(boxes.json()["boxes"].empty());
}

TEST_F(Cli, DiscoverUntilEndsTheSearchOnceThatManyBoxesAnswered)
{
    auto emulator = emulate({ "127.0.0.2:80", "127.0.0.3:80" });
    const auto started = std::chrono::steady_clock::now();
    // The 20 s are only the upper limit here; the second answer should end the search long before.
    const Finished found = runCli({ "--json", "discover", "--time", "20000", "--until", "2" });
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.json()["boxes"].size(), 2u);
    // Half the search time leaves slow machines plenty of room and still tells an early end from a
    // full wait.
    EXPECT_LT(tookMs, 10000) << "the search went on after both boxes answered";
}

TEST_F(Cli, DiscoverWithNoBoxAnsweringFails)
{
    auto emulator = emulate({ "127.0.0.2:80,fault=ssdp-silent" });
    const Finished found = runCli({ "--documents", documents.path().string(), "discover", "--time", "500", "--save" });
    EXPECT_EQ(found.status, 1);
    EXPECT_NE(found.err.find("no box answered the search within 0.5 s"), std::string::npos) << found.err;
    // Even with --save, a search that found nothing must not create the state file.
    EXPECT_FALSE(std::filesystem::exists(documents.path() / "data.js"));
}

TEST_F(Cli, KeysAndTextArriveInOrderAsTheRemoteAndTheKeyboardSendThem)
{
    auto emulator = emulate({ "127.0.0.2:80" });
    Finished sent = runCli({ "key", "127.0.0.2", "menu", "down", "down", "ok", "channel_up", "KEY_SPACE", "7" });
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(keysSent(*emulator), (std::vector<std::string> { "menu", "down", "down", "ok", "channel_up", "KEY_SPACE", "7" }));
    for (const json& request : emulator->requests("/RemoteControl/KeyHandling/sendKey")) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["headers"].value("Content-Type", ""), "application/x-www-form-urlencoded");
        // The key travels in the query alone; the POST keeps its form content type but has an
        // empty body.
        EXPECT_EQ(request["body"], "");
    }

    // A key word in another case is the key; a word that is no key is refused with the
    // nearest keys and the vocabulary, and nothing at all is sent.
    sent = runCli({ "key", "127.0.0.2", "OK", "Back" });
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(keysSent(*emulator).back(), "back");
    // The whole log is counted, not just the key requests, so the refused run below must not have
    // contacted the box in any way.
    const size_t before = emulator->log().size();
    // The valid "ok" stands before the misspelt word, which shows that all words are checked
    // before the first key goes out.
    Finished refused = runCli({ "key", "127.0.0.2", "ok", "dwon" });
    // Status 2 stands for a command line that was refused, while a box that fails gives 1.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("unknown key \"dwon\"; nothing was sent. Did you mean \"down\"?"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("channel_up"), std::string::npos);
    EXPECT_EQ(emulator->log().size(), before);

    // Text: one key per character, KEY_SPACE for a space, UTF-8 and query characters encoded.
    sent = runCli({ "text", "127.0.0.2", "Ala ć&=?+" });
    ASSERT_EQ(sent.status, 0) << sent.err;
    const auto requests = emulator->requests("/RemoteControl/KeyHandling/sendKey");
    std::vector<std::string> typed, raw;
    // The text has nine characters, with "ć" counting as one though it takes two bytes, so the
    // last nine requests belong to it; the ones before came from the key commands.
    for (size_t i = requests.size() - 9; i < requests.size(); ++i) {
        typed.push_back(requests[i]["query"]["key"]);
        raw.push_back(requests[i]["rawQuery"]);
    }
    EXPECT_EQ(typed, (std::vector<std::string> { "A", "l", "a", "KEY_SPACE", "ć", "&", "=", "?", "+" }));
    // The decoded keys alone would not show how they were encoded, so the raw queries are checked
    // too. A bare "&" would end the parameter, and a bare "+" would be read as a space.
    EXPECT_EQ(raw[4], "key=%C4%87");
    EXPECT_EQ(raw[5], "key=%26");
    EXPECT_EQ(raw[8], "key=%2B");
}

TEST_F(Cli, ZapSendsTheDigits200MsApartWhateverTheBoxAnswers)
{
    // The box takes 500 ms over each answer; the digits still go out on their beat.
    auto emulator = emulate({ "127.0.0.2:80,fault=slow:500" });
    const Finished zapped = runCli({ "zap", "127.0.0.2", "105" });
    ASSERT_EQ(zapped.status, 0) << zapped.err;
    const auto requests = emulator->requests("/RemoteControl/KeyHandling/sendKey");
    ASSERT_EQ(keysSent(*emulator), (std::vector<std::string> { "1", "0", "5" }));
    for (size_t i = 1; i < requests.size(); ++i) {
        // The gap is measured between the times in the emulator's log, in milliseconds, so it
        // shows when digits reached the box and not when they were answered.
        const long long gap = requests[i]["time"].get<long long>() - requests[i - 1]["time"].get<long long>();
        // The window allows for scheduling around the 200 ms beat. Had each digit waited for the
        // 500 ms answer before it, the gaps would be at least 500.
        EXPECT_GE(gap, 170) << "digit " << i;
        EXPECT_LE(gap, 260) << "digit " << i;
    }
}

TEST_F(Cli, StateShowsStandbyVolumeAndMute)
{
    auto emulator = emulate({ "127.0.0.2:80" });
    // The state is set through the emulator's own control address, so the command has to read
    // values it had no part in.
    control(*emulator, "/_sim/set?box=127.0.0.2:80&standby=1&volume=40&muted=1");
    const Finished state = runCli({ "--json", "state", "127.0.0.2" });
    ASSERT_EQ(state.status, 0) << state.err;
    const json result = state.json();
    EXPECT_EQ(result["standby"], true);
    EXPECT_EQ(result["volume"], 40);
    EXPECT_EQ(result["muted"], true);
    const Finished people = runCli({ "state", "127.0.0.2" });
    // The whole text is compared, so the padding that lines up the three values is part of what is
    // checked.
    EXPECT_EQ(people.out, "standby: yes\nvolume:  40\nmuted:   yes\n");
}

TEST_F(Cli, AFailureIsToldPlainlyFirstWithTheRequestAndTheRawAnswerUnderVerbose)
{
    auto emulator = emulate({ "127.0.0.2:80,fault=nonjson" });
    struct Case {
        std::vector<std::string> args;
        std::string sentence; // the first line of standard error
        std::vector<std::string> raw; // under -v
    };
    const Case cases[] = {
        { { "probe", "127.0.0.9" }, "box 127.0.0.9: does not answer: nothing answers at its address", { "request: GET http://127.0.0.9/Main/State/get", "answer:  no reply" } },
        { { "key", "127.0.0.9", "ok", "up" }, "box 127.0.0.9 did not take the key \"ok\": nothing answers at its address; nothing was sent before it", { "request: POST http://127.0.0.9/RemoteControl/KeyHandling/sendKey?key=ok", "answer:  no reply" } },
        { { "zap", "127.0.0.9", "12" }, "box 127.0.0.9: a digit of channel 12 did not arrive: nothing answers at its address", { "request: POST http://127.0.0.9/RemoteControl/KeyHandling/sendKey?key=2" } },
        { { "--timeout", "300", "guide", "127.0.0.9" }, "box 127.0.0.9 does not answer: nothing answers at its address", { "request: GET http://127.0.0.9/EPG/Programs/getRange?channelId=tele5" } },
        { { "probe", "127.0.0.2" }, "box 127.0.0.2: answers, but not as a Kalvo Player box does: its reply is not what a box sends", { "answer:  HTTP 200: <html>" } },
        { { "state", "127.0.0.2" }, "box 127.0.0.2: the state could not be read: its reply is not what a box sends", { "request: GET http://127.0.0.2/Main/State/get", "answer:  HTTP 200: <html>" } },
        { { "channels", "127.0.0.2" }, "box 127.0.0.2: the channel list could not be read: its reply is not what a box sends", { "request: GET http://127.0.0.2/Live/Channels/getList", "answer:  HTTP 200: <html>" } },
        { { "reminders", "127.0.0.2", "tele5" }, "box 127.0.0.2: the reminders on tele5 could not be read: its reply is not what a box sends", { "/EPG/Reminders/getList?channelId=tele5", "answer:  HTTP 200: <html>" } },
    };
    for (const Case& c : cases) {
        const Finished plain = runCli(c.args);
        EXPECT_EQ(plain.status, 1) << c.args[0] << ": " << plain.err;
        // Cuts out the first line, so the plain sentence must come before anything else the
        // command has to say.
        EXPECT_EQ(plain.err.substr(0, plain.err.find('\n')), "kalvo-cli: " + c.sentence) << c.args[0];
        EXPECT_EQ(plain.err.find("request: "), std::string::npos) << c.args[0] << ": " << plain.err;

        // The switch goes in front because it belongs to the program and not to a command; one
        // case already starts with another such switch, --timeout.
        std::vector<std::string> verbose = { "-v" };
        verbose.insert(verbose.end(), c.args.begin(), c.args.end());
        const Finished told = runCli(verbose);
        // Under -v the traffic is shown as well, so the sentence is looked for anywhere and not
        // only on the first line.
        EXPECT_NE(told.err.find("kalvo-cli: " + c.sentence + "\n"), std::string::npos) << c.args[0] << ": " << told.err;
        for (const std::string& piece : c.raw)
            EXPECT_NE(told.err.find(piece), std::string::npos) << c.args[0] << ": " << told.err;
    }
}

TEST_F(Cli, VerboseShowsEveryRequestAndAnswerWithItsTime)
{
    auto emulator = emulate({ "127.0.0.2:80" });
    const Finished sent = runCli({ "-v", "key", "127.0.0.2", "ok", "up" });
    ASSERT_EQ(sent.status, 0) << sent.err;
    std::vector<std::string> lines;
    std::istringstream err(sent.err);
    // Only lines about key requests are kept, so other output under -v does not upset the count
    // below.
    for (std::string line; std::getline(err, line);) {
        if (line.find("sendKey") != std::string::npos)
            lines.push_back(line);
    }
    // Two keys, each with one line for the request and one for the answer.
    ASSERT_EQ(lines.size(), 4u) << sent.err;
    // "  02:31:07.123 > POST http://...", then "  02:31:07.125 < HTTP 200 (2 bytes in 2 ms) for POST ..."
    const std::string arrows[] = { ">", "<", ">", "<" };
    for (size_t i = 0; i < lines.size(); ++i) {
        // Two spaces, a stamp of 12 characters, a space, the arrow and another space make 17, so
        // the fixed positions read below exist.
        ASSERT_GE(lines[i].size(), 17u) << lines[i];
        const std::string stamp = lines[i].substr(2, 12);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[0])) && stamp[2] == ':' && stamp[5] == ':' && stamp[8] == '.') << lines[i];
        // The alternating arrows also show that the second key is sent only after the first one is
        // answered.
        EXPECT_EQ(lines[i].substr(15, 1), arrows[i]) << lines[i];
    }
    EXPECT_NE(lines[1].find("HTTP 200"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" ms)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("key=up"), std::string::npos) << lines[2];

    // The search's datagrams too.
    const Finished found = runCli({ "-v", "discover", "--time", "3000", "--until", "1" });
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.err.find("> UDP to 239.255.255.250:1900: M-SEARCH"), std::string::npos) << found.err;
    EXPECT_NE(found.err.find("< UDP from 127.0.0.2:"), std::string::npos) << found.err;
}

TEST_F(Cli, ACutOffProgrammeReplyIsToldAsCutOff)
{
    // Once the day probes are answered, the box cuts its programme replies short: in half
    // with a matching length, or by closing the connection halfway through the body.
    for (const char* fault : { "truncate", "drop" }) {
        // The 25 ms delay on each programme reply stretches the run, so that the fault can be
        // switched on while requests are still going out.
        auto emulator = emulate({ "127.0.0.2:80,fault=slow:25@/EPG/Programs/getRange" }, { "--channels", "20" });
        std::thread cut([&] {
            // Waits for the 14 day probes and two programme requests, 16 in all. The loop gives up
            // after 300 rounds of 10 ms, so a guide that never gets that far cannot hang the test.
            for (int i = 0; i < 300 && emulator->requests("/EPG/Programs/getRange").size() < 14 + 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            control(*emulator, std::string("/_sim/fault?box=127.0.0.2:80&fault=") + fault + "@/EPG/Programs");
        });
        const Finished guide = runCli({ "-v", "guide", "127.0.0.2", "--xmltv", (documents.path() / "g.xml").string() });
        // Joined before the checks, so that the thread is finished with the emulator before this
        // round's emulator is destroyed.
        cut.join();
        EXPECT_EQ(guide.status, 1) << fault;
        EXPECT_NE(guide.err.find("came cut off"), std::string::npos) << fault << ": " << guide.err;
        // The general sentence for an unreadable reply would hide the cause, so it must not appear
        // in place of the particular one.
        EXPECT_EQ(guide.err.find("could not be read"), std::string::npos) << fault << ": " << guide.err;
    }
}

TEST_F(Cli, TheXmltvOfA40Channel3DayGuideValidatesAndHoldsEveryProgrammeServed)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "40" });
    const std::filesystem::path file = documents.path() / "guide.xml";
    // Yesterday, today and tomorrow: three days for 40 channels, which gives 120 programme
    // requests after the probes.
    const Finished guide = runCli({ "guide", "127.0.0.2", "--days", "-1..1", "--xmltv", file.string() });
    ASSERT_EQ(guide.status, 0) << guide.err;
    EXPECT_NE(guide.err.find("wrote 40 channels"), std::string::npos) << guide.err;

    const Finished valid = validate(file);
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_NE(valid.out.find("Validated ok"), std::string::npos) << valid.out;

    // Fetched as the app fetches it: the 14 day probes, the channel list, then one request per
    // channel and day, one after another.
    EXPECT_EQ(emulator->requests("/Live/Channels/getList").size(), 1u);
    // Has to stand before servedProgrammes, which sends the programme requests again. The expected
    // number is 14 + 120 = 134.
    EXPECT_EQ(emulator->requests("/EPG/Programs/getRange").size(), 14u + 40 * 3);
    const auto served = servedProgrammes(*emulator);
    const auto written = xmltvProgrammes(file);
    // More than 1200 programmes, so the comparison below cannot pass merely because both maps are
    // empty or nearly so.
    EXPECT_GT(served.size(), 40u * 3 * 10);
    // Equality works both ways: nothing served is missing from the file, and nothing in the file
    // was made up.
    EXPECT_EQ(written, served);
}

TEST_F(Cli, ChannelIdsThatXmltvCannotHoldAreMappedAndTheirLogosStayInsideTheLogoFolder)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "6", "--hostile-ids" });
    const std::filesystem::path file = documents.path() / "guide.xml";
    const Finished guide = runCli({ "guide", "127.0.0.2", "--xmltv", file.string() });
    ASSERT_EQ(guide.status, 0) << guide.err;
    EXPECT_EQ(validate(file).status, 0) << validate(file).out;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    int channels = 0;
    for (pugi::xml_node channel : doc.child("tv").children("channel")) {
        ++channels;
        // The last display name is the box's own id, and the XMLTV id is made from it.
        std::string boxId;
        // Each round overwrites the id, which leaves the last display name when the loop ends.
        for (pugi::xml_node name : channel.children("display-name"))
            boxId = name.text().get();
        EXPECT_EQ(channel.attribute("id").value(), kalvo::cli::xmltvChannelId(boxId));
        const std::string logo = channel.child("icon").attribute("src").value();
        const std::string folder = "http://127.0.0.1:8080/xmltv/logo/black/";
        // rfind with position 0 tests for a prefix. It is fatal because the substr below throws if
        // the address is shorter than the folder.
        ASSERT_EQ(logo.rfind(folder, 0), 0u) << logo;
        // What follows the folder must be a single path segment: a raw "/" in an id like "../x"
        // would lead out of the folder, and "?" or "#" would cut the path short.
        EXPECT_EQ(logo.substr(folder.size()).find_first_of("/?#"), std::string::npos) << logo;
    }
    // The emulator adds the hostile ids to the six ordinary channels, so a count of six would mean
    // that none of them reached the file.
    EXPECT_GT(channels, 6);
}

TEST_F(Cli, ADayWithoutDataIsNamedAndTheRestOfTheGuideIsStillWritten)
{
    // Data from two days back to four ahead: day 5 has none.
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "5" });
    const std::filesystem::path file = documents.path() / "guide.xml";
    // Day 4 is the last one with data and day 5 the first without, so one run meets both cases.
    const Finished guide = runCli({ "--json", "guide", "127.0.0.2", "--days", "4..5", "--xmltv", file.string() });
    // A partial guide still counts as a failure for the caller, though the file is written and
    // valid.
    EXPECT_EQ(guide.status, 1);
    EXPECT_NE(guide.err.find("box 127.0.0.2 has no programme data for day 5"), std::string::npos) << guide.err;
    // The probe's request and answer are in the result; on standard error only under -v.
    EXPECT_EQ(guide.err.find("/EPG/Programs/getRange?channelId=tele5"), std::string::npos) << guide.err;
    const json result = guide.json();
    EXPECT_NE(result["problems"].dump().find("request: GET http://127.0.0.2/EPG/Programs/getRange?channelId=tele5"), std::string::npos) << result["problems"];
    EXPECT_FALSE(result["ok"]);
    EXPECT_EQ(result["days"].size(), 1u);
    EXPECT_EQ(result["days"][0]["whatDay"], 4);
    EXPECT_EQ(result["channels"].size(), 5u);
    EXPECT_GT(result["programmeCount"].get<int>(), 5 * 10);
    EXPECT_EQ(validate(file).status, 0);
    // The map merges programmes with equal channel and start, so equal counts also show that the
    // file has no such duplicates.
    EXPECT_EQ(xmltvProgrammes(file).size(), result["programmeCount"].get<size_t>());
}

TEST_F(Cli, ABoxThatStopsAnsweringHalfwayLeavesTheGuideOfWhatArrived)
{
    auto emulator = emulate({ "127.0.0.2:80,fault=slow:25@/EPG/Programs/getRange" }, { "--channels", "40" });
    const std::filesystem::path file = documents.path() / "guide.xml";
    // Halfway through the programme requests the box stops answering them.
    std::thread stop([&] {
        // 44 requests are the 14 probes and 30 of the 120 programme requests. The wait is limited
        // to 200 rounds of 20 ms, about 4 s besides the time the log queries take.
        for (int i = 0; i < 200 && emulator->requests("/EPG/Programs/getRange").size() < 14 + 30; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        control(*emulator, "/_sim/fault?box=127.0.0.2:80&fault=hang@/EPG/Programs");
    });
    // The short timeout makes each hanging request fail after 400 ms, which keeps the test quick.
    const Finished guide = runCli({ "--timeout", "400", "guide", "127.0.0.2", "--days", "-1..1", "--xmltv", file.string() });
    stop.join();
    EXPECT_EQ(guide.status, 1);
    EXPECT_NE(guide.err.find("box 127.0.0.2 stopped answering"), std::string::npos) << guide.err;
    EXPECT_NE(guide.err.find("it did not answer in time"), std::string::npos) << guide.err;
    const auto written = xmltvProgrammes(file);
    // The programmes that came before the box fell silent must be in the file, and the check on
    // the next line shows that the document was still closed properly.
    EXPECT_GT(written.size(), 0u);
    EXPECT_EQ(validate(file).status, 0) << validate(file).out;
    // Three requests went unanswered, then the rest was not asked for.
    EXPECT_LT(emulator->requests("/EPG/Programs/getRange").size(), 14u + 40 * 3);
}

TEST_F(Cli, RemindersAndRecordingsAreSetListedAndDeleted)
{
    auto emulator = emulate({ "127.0.0.2:80" }, { "--channels", "5" });
    // Programme ids and starts are taken from the emulator's own guide rather than written here,
    // and day 1 is tomorrow, so the chosen programme has not begun.
    const json guide = runCli({ "--json", "guide", "127.0.0.2", "--days", "1" }).json();
    ASSERT_TRUE(guide.is_object());
    const json& channel = guide["channels"][3];
    const std::string id = channel["id"];
    // Pins the channel whose id holds a "+", as the encoding check further down depends on it.
    ASSERT_EQ(id, "Film+1");
    const std::string start = std::to_string(channel["programmes"][4]["startTime"].get<long long>());
    const std::string title = channel["programmes"][4]["name"];

    Finished set = runCli({ "remind", "127.0.0.2", id, start });
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find(title), std::string::npos) << set.out;
    const auto added = emulator->requests("/EPG/Reminders/remindEvent");
    ASSERT_EQ(added.size(), 1u);
    // The "+" has to arrive as %2B, or the box would look for a channel called "Film 1".
    EXPECT_EQ(added[0]["rawQuery"], "channelId=Film%2B1&time=" + start + "&ignoreConflict=0");

    const json reminders = runCli({ "--json", "reminders", "127.0.0.2", id }).json();
    ASSERT_EQ(reminders["reminders"].size(), 1u);
    EXPECT_EQ(reminders["reminders"][0]["name"], title);
    EXPECT_EQ(std::to_string(reminders["reminders"][0]["startTime"].get<long long>()), start);

    // A second one is the box's conflict, told with its answer.
    set = runCli({ "remind", "127.0.0.2", id, start });
    // The same channel and start again: the box refuses, and the command must pass that on as a
    // failure and not as a reminder set twice.
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("box 127.0.0.2 refused the reminder on Film+1 at "), std::string::npos) << set.err;
    EXPECT_NE(set.err.find(": one is set already\n"), std::string::npos) << set.err;

    const std::string reminderId = reminders["reminders"][0]["id"];
    EXPECT_EQ(runCli({ "unremind", "127.0.0.2", reminderId }).status, 0);
    EXPECT_EQ(runCli({ "--json", "reminders", "127.0.0.2", id }).json()["reminders"].size(), 0u);
    // The reminder is gone by now, so deleting it a second time has to fail instead of passing
    // silently.
    EXPECT_EQ(runCli({ "unremind", "127.0.0.2", reminderId }).status, 1);

    const Finished recorded = runCli({ "--json", "record", "127.0.0.2", id, start });
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string timerId = recorded.json()["recording"]["id"];
    // The id that the record command reports must be the one the box lists, since unrecord below
    // is given nothing else to go by.
    EXPECT_EQ(runCli({ "--json", "recordings", "127.0.0.2", id }).json()["recordings"][0]["id"], timerId);
    EXPECT_EQ(runCli({ "unrecord", "127.0.0.2", timerId }).status, 0);
    EXPECT_EQ(runCli({ "--json", "recordings", "127.0.0.2", id }).json()["recordings"].size(), 0u);
}
