/*
 * Tests how boxes are remembered, probed for a state reply and searched for on the network.
 * Registry calls change context->saveData and write it out, so the tests compare both the list in
 * memory and the saved document. Probes go through the scripted HTTP transport, while searches
 * send one datagram and read the answers from a scripted UDP socket at fixed intervals. Time
 * passes through t.advance(), which is why the tests can expect exact answer times. The address
 * parser is also tested alone, with a table of single answers.
 */
#include "Fixture.h"

using namespace boxlink;
using engine::ScriptedHttp;
using kalvo::BoxEntry;
using kalvo::Client;
using kalvo::ScanReport;

namespace {

struct RegistryTest : BoxLinkTest {
    // Reads the addresses from the saved document, not from memory, so it shows what a restart
    // would find. The document must hold "stbList", because operator[] on a const json object does
    // not add a missing key.
    std::vector<std::string> savedIps()
    {
        std::vector<std::string> ips;
        const nlohmann::json document = savedDocument();
        for (auto& entry : document["stbList"])
            ips.push_back(entry["ip"]);
        return ips;
    }
};

// A box's SSDP answer naming its address in a LOCATION line.
engine::Datagram answerFrom(const std::string& ip, const std::string& header = "LOCATION:")
{
    // The sender's address equals the one in the header line. Passing another header text lets a
    // test send an answer that should be ignored.
    return { "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n" + header + " http://" + ip + ":80/description.xml\r\nST: urn:kalvo:RemoteControlServer:1\r\n\r\n", ip, 1900 };
}

}

TEST_F(RegistryTest, KnownBoxesAreAddedOnceRenamedAndDeletedAndEveryChangeIsSaved)
{
    EXPECT_TRUE(api->saveStbIp("10.0.0.7"));
    EXPECT_TRUE(api->saveStbIp(box));
    EXPECT_EQ(savedIps(), (std::vector<std::string> { "10.0.0.7", box }));
    // A box saved without a name gets its address as its name.
    ASSERT_EQ(context->saveData.stbList.back().name, box);

    // A known address writes nothing.
    std::filesystem::remove(t->files().path("data.js", engine::BaseDir::documents));
    EXPECT_FALSE(api->saveStbIp("10.0.0.7"));
    // With the file removed beforehand, a null document proves that nothing was written. The
    // returned value alone would not show that.
    EXPECT_TRUE(savedDocument().is_null());

    EXPECT_TRUE(api->changeIpName("10.0.0.7", "Salon"));
    // The rename writes the whole document again, so the file removed above is back.
    EXPECT_EQ(savedDocument()["stbList"][0]["name"], "Salon");
    EXPECT_FALSE(api->changeIpName("10.0.0.99", "x"));

    BoxEntry* entry = api->returnIpInfo("10.0.0.7");
    ASSERT_NE(entry, nullptr);
    // The pointer leads into the list itself, so it is not used any more after the deletions
    // below.
    entry->isInRange = true; // the entry itself, not a copy
    EXPECT_EQ(context->saveData.stbList[0].isInRange, true);
    EXPECT_EQ(api->returnIpInfo("10.0.0.99"), nullptr);

    // Deleting another box leaves the active one; deleting the active one resets it, but the
    // current address waits for the next choice.
    EXPECT_TRUE(api->deleteIp("10.0.0.7"));
    EXPECT_EQ(context->saveData.stbActive, box);
    EXPECT_TRUE(api->deleteIp(box));
    EXPECT_EQ(savedDocument()["stbActive"], "000.000.000.000");
    EXPECT_TRUE(savedIps().empty());
    EXPECT_EQ(api->currentAddress(), box);
    // The entry is already gone. Deleting an unknown address changes nothing and returns false.
    EXPECT_FALSE(api->deleteIp(box));
}

TEST_F(RegistryTest, RegistryOperationsActOnTheLastEntryWithTheAddress)
{
    // Lists stored by older versions may hold an address twice.
    context->saveData.stbList = { { .ip = "10.0.0.7", .name = "first" }, { .ip = "10.0.0.7", .name = "second" } };
    // Lookup, rename and delete all have to pick the same one of two equal addresses, or a rename
    // would show on one entry and a delete remove the other.
    EXPECT_EQ(api->returnIpInfo("10.0.0.7")->name, "second");
    api->changeIpName("10.0.0.7", "renamed");
    EXPECT_EQ(context->saveData.stbList[0].name, "first");
    api->deleteIp("10.0.0.7");
    // One delete removes one entry, so the older duplicate stays and is found by the next lookup.
    ASSERT_EQ(context->saveData.stbList.size(), 1u);
    EXPECT_EQ(context->saveData.stbList[0].name, "first");
}

TEST_F(RegistryTest, AProbeIsInRangeWhenTheReplyIsJsonContainingStandbyWhateverItsStatus)
{
    struct Case {
        ScriptedHttp::Answer answer;
        bool inRange;
        double answeredAt;
    };
    // The content decides, not the status: a 500 with "standby" in its JSON is in range, while the
    // bare word is not, since it is no JSON. A box that never replies counts as out of range after
    // the 3000 ms timeout.
    const Case cases[] = {
        { ScriptedHttp::ok(R"({"standby":false})", 40), true, 40 },
        { ScriptedHttp::reply(500, R"({"standby":true})"), true, 0 },
        { ScriptedHttp::ok("standby"), false, 0 },
        { ScriptedHttp::ok(R"({"state":1})"), false, 0 },
        { ScriptedHttp::refused(), false, 0 },
        { ScriptedHttp::silence(), false, 3000 },
    };
    for (const Case& c : cases) {
        http().clearRules();
        // Without this, sent().at(0) below would still be the request of the first case.
        http().clearLog();
        http().when("10.0.0.9", c.answer);
        std::vector<std::pair<bool, double>> answers;
        const double start = t.clock().nowMs();
        api->isBoxInRange([&](bool inRange) { answers.push_back({ inRange, t.clock().nowMs() - start }); }, "10.0.0.9");
        t.advance(5000);
        // One answer each, although the wait runs well past the timeout: a probe that has replied
        // must not time out later as well.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].first, c.inRange) << c.answer.body;
        EXPECT_EQ(answers[0].second, c.answeredAt) << c.answer.body;
        const auto& request = http().sent().at(0).request;
        EXPECT_EQ(request.url, "http://10.0.0.9/Main/State/get");
        EXPECT_EQ(request.timeoutMs, 3000);
        EXPECT_EQ(request.headers.size(), 1u);
    }
}

TEST_F(RegistryTest, ASecondProbeOfTheSameAddressReplacesTheFirst)
{
    http().when("10.0.0.9", ScriptedHttp::ok(R"({"standby":false})", 100));
    std::vector<std::string> answers;
    api->isBoxInRange([&](bool) { answers.push_back("first"); }, "10.0.0.9");
    api->isBoxInRange([&](bool) { answers.push_back("other box"); }, "10.0.0.8");
    t.advance(50);
    // At 50 ms the first probe is halfway to its reply. The new one cancels it, and its callback
    // never runs. The probe of the other address is left alone, so probes are told apart by
    // address.
    api->isBoxInRange([&](bool) { answers.push_back("second"); }, "10.0.0.9");
    t.advance(5000);
    EXPECT_EQ(answers, (std::vector<std::string> { "second", "other box" }));
}

TEST_F(RegistryTest, AProbeWithoutWifiOrAddressAnswersFalseAtOnceAndSendsNothing)
{
    std::vector<bool> answers;
    api->isBoxInRange([&](bool inRange) { answers.push_back(inRange); }, std::nullopt);
    t.network().state = { .connected = true, .mobile = true };
    api->isBoxInRange([&](bool inRange) { answers.push_back(inRange); }, "10.0.0.9");
    // No time has been advanced, so both answers came from inside the calls. A caller must be
    // ready for its callback to run before isBoxInRange returns.
    EXPECT_EQ(answers, (std::vector<bool> { false, false }));
    EXPECT_TRUE(http().sent().empty());
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(RegistryTest, TheLastActiveBoxProbeReportsTheActiveBoxAsItStandsWhenTheProbeAnswers)
{
    http().when(box, ScriptedHttp::ok(R"({"standby":true})", 100));
    std::optional<kalvo::ActiveBoxProbe> answer;
    api->isLastActiveBoxInRange([&](const kalvo::ActiveBoxProbe& probe) { answer = probe; });
    // The active box changes while the probe is in flight.
    context->saveData.stbActive = "10.0.0.6";
    t.advance(200);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isInRange);
    EXPECT_EQ(answer->activeBoxIp, "10.0.0.6");
    EXPECT_EQ(http().sent()[0].request.url, "http://10.0.0.5/Main/State/get");
}

TEST_F(RegistryTest, TheSearchSendsOneMSearchAndReportsEachAnswerOnItsOwnTick)
{
    auto& udp = t.udp();
    std::vector<std::pair<ScanReport, double>> reports;
    api->scanForBox([&](const ScanReport& report) { reports.push_back({ report, t.clock().nowMs() }); });

    ASSERT_EQ(udp.sent.size(), 1u);
    EXPECT_EQ(udp.sent[0].address, "239.255.255.250");
    EXPECT_EQ(udp.sent[0].port, 1900);
    EXPECT_EQ(udp.sent[0].data, "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: urn:kalvo:RemoteControlServer:1\r\nMAN: \"ssdp:discover\"\r\nMX: 10\r\n\r\n");

    // One box answers three times, another in the wrong case, a third once; all at once.
    api->saveStbIp("10.0.0.3");
    udp.deliver(answerFrom("10.0.0.2"));
    udp.deliver(answerFrom("10.0.0.2"));
    udp.deliver(answerFrom("10.0.0.4", "Location:"));
    udp.deliver(answerFrom("10.0.0.2"));
    udp.deliver(answerFrom("10.0.0.3"));
    t.advance(11999);
    ASSERT_EQ(reports.size(), 4u);
    const std::vector<std::pair<std::string, bool>> answers { { "10.0.0.2", true }, { "10.0.0.2", false }, { "10.0.0.2", false }, { "10.0.0.3", false } };
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(reports[i].first.ip, answers[i].first);
        EXPECT_EQ(reports[i].first.newIp, answers[i].second);
        EXPECT_FALSE(reports[i].first.scanFinished);
    }
    EXPECT_EQ(reports[0].second, 100);
    EXPECT_EQ(reports[1].second, 200);
    // Each 100 ms tick reads one datagram. The wrongly cased header uses up the tick at 300
    // without a report, so the next answer comes at 400 and the last at 500.
    EXPECT_EQ(reports[2].second, 400); // the third tick read the ignored answer
    EXPECT_EQ(context->saveData.stbList.size(), 2u);

    // The search ends at 12000 ms exactly. The wait above stopped 1 ms before that to show that no
    // end report comes early.
    t.advance(1);
    ASSERT_EQ(reports.size(), 5u);
    const ScanReport& end = reports[4].first;
    EXPECT_TRUE(end.scanFinished);
    EXPECT_TRUE(end.boxFound);
    EXPECT_EQ(end.counter, 4);
    EXPECT_EQ(reports[4].second, 12000);
    EXPECT_EQ(udp.openSockets, 0);

    // A network that drops multicast: an end report with nothing found.
    reports.clear();
    api->scanForBox([&](const ScanReport& report) { reports.push_back({ report, t.clock().nowMs() }); });
    t.advance(12000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].first.boxFound);
    EXPECT_EQ(reports[0].first.counter, 0);
}

TEST_F(RegistryTest, CancelScanEndsTheSearchWithoutReportAndCancelsRegisteredRequests)
{
    http().when(box, ScriptedHttp::ok(R"({"standby":false})", 1000));
    std::vector<ScanReport> reports;
    int probeAnswers = 0, volumeAnswers = 0;
    api->scanForBox([&](const ScanReport& report) { reports.push_back(report); });
    api->isBoxInRange([&](bool) { ++probeAnswers; }, std::string(box));
    api->volumeRequest("get", [&](const engine::HttpReply&, const kalvo::Value&) { ++volumeAnswers; });
    t.advance(500);
    // At 500 ms the search is running and both replies, due at 1000, are outstanding. One call has
    // to end all three without any callback.
    api->cancelScan();
    t.udp().deliver(answerFrom("10.0.0.2"));
    // Goes past the 1000 ms replies and the 12000 ms end of a search, so anything left running
    // would show.
    t.advance(20000);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(probeAnswers, 0);
    EXPECT_EQ(volumeAnswers, 0);
    EXPECT_EQ(t.udp().openSockets, 0);
}

TEST_F(RegistryTest, ASearchWithoutASocketStillEnds)
{
    t.udp().failOpen = true;
    std::vector<ScanReport> reports;
    api->scanForBox([&](const ScanReport& report) { reports.push_back(report); });
    t.advance(12000);
    // The search runs its full time even without a socket and then sends the usual end report, so
    // a caller waiting for scanFinished is not left hanging.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].scanFinished);
    EXPECT_FALSE(reports[0].boxFound);
}

TEST(SsdpAnswer, OnlyACapitalLocationLineWithAnHttpAddressIsAnAnswer)
{
    struct Case {
        std::string datagram;
        std::optional<std::string> host;
        // What follows the host, without a leading colon and without a closing "/description.xml".
        // It is not always a number: another path stays in it, as in "8080/dev/desc.xml" or
        // "/d.xml".
        std::string port;
    };
    // A line that does not qualify is skipped and the next one tried, as the junk and [::1] pairs
    // show. The long names test the limit of 253 characters: 63 + 63 + 63 + 61 plus three dots is
    // exactly 253 and passes, one more letter does not. A single part may have 63 characters but
    // not 64.
    const Case cases[] = {
        { "LOCATION: http://192.168.1.20:80/description.xml\r\n", "192.168.1.20", "80" },
        { "LOCATION:http://box-1.local/description.xml", "box-1.local", "" },
        { "LOCATION:  http://192.168.1.20/description.xml", std::nullopt, "" }, // one space at most
        { "Location: http://192.168.1.20/description.xml", std::nullopt, "" },
        { "LOCATION: https://192.168.1.20/description.xml", std::nullopt, "" },
        { "LOCATION: http://192.168.1.20:80/description", std::nullopt, "" },
        { "LOCATION: http:///description.xml", std::nullopt, "" },
        { "LOCATION: junk\r\nLOCATION: http://10.1.2.3:8080/dev/desc.xml\r\n", "10.1.2.3", "8080/dev/desc.xml" },
        { "LOCATION: http://10.1.2.3@evil/description.xml", std::nullopt, "" },
        { "", std::nullopt, "" },
        // Only a host the box protocol can reach is a box.
        // Numbers a resolver reads otherwise than they show (octal, hexadecimal, fewer parts).
        { "LOCATION: http://192.168.001.020/description.xml", std::nullopt, "" },
        { "LOCATION: http://127.000.000.010/description.xml", std::nullopt, "" },
        { "LOCATION: http://127.0.0.010/description.xml", std::nullopt, "" },
        { "LOCATION: http://0x7f.0.0.11/description.xml", std::nullopt, "" },
        { "LOCATION: http://0177.0.0.1/description.xml", std::nullopt, "" },
        { "LOCATION: http://2130706433/description.xml", std::nullopt, "" },
        { "LOCATION: http://box.0x10/description.xml", std::nullopt, "" },
        { "LOCATION: http://10.0.0.0/description.xml", "10.0.0.0", "" },
        { "LOCATION: http://localhost/description.xml", "localhost", "" },
        { "LOCATION: http://" + std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd') + "/d.xml", std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd'), "/d.xml" },
        { "LOCATION: http://" + std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd') + "/d.xml", std::nullopt, "" }, // 254
        { "LOCATION: http://" + std::string(2000, 'h') + "/description.xml", std::nullopt, "" },
        { "LOCATION: http://" + std::string(64, 'a') + ".local/description.xml", std::nullopt, "" },
        { "LOCATION: http://000.000.000.000/description.xml", std::nullopt, "" },
        { "LOCATION: http://0.0.0.0:80/description.xml", std::nullopt, "" },
        { "LOCATION: http://0/description.xml", std::nullopt, "" },
        { "LOCATION: http://127.1/description.xml", std::nullopt, "" },
        { "LOCATION: http://1.2.3.256/description.xml", std::nullopt, "" },
        { "LOCATION: http://1.2.3.4.5/description.xml", std::nullopt, "" },
        { "LOCATION: http://1..2.3/description.xml", std::nullopt, "" },
        { "LOCATION: http://box./description.xml", std::nullopt, "" },
        { "LOCATION: http://-box.local/description.xml", std::nullopt, "" },
        { "LOCATION: http://box-.local/description.xml", std::nullopt, "" },
        { "LOCATION: http://[::1]/description.xml", std::nullopt, "" },
        { "LOCATION: http://[::1]:80/description.xml\r\nLOCATION: http://10.0.0.8/description.xml", "10.0.0.8", "" },
        { "LOCATION: http://user:pw@10.0.0.8/description.xml", std::nullopt, "" },
        { "LOCATION: http://%31%30.0.0.8/description.xml", std::nullopt, "" },
    };
    for (const Case& c : cases) {
        auto answer = Client::parseAnswer(c.datagram);
        // Stops the test on a mismatch, so the dereference of c.host below cannot meet an empty
        // optional.
        ASSERT_EQ(answer.has_value(), c.host.has_value()) << c.datagram;
        if (answer) {
            EXPECT_EQ(answer->host, *c.host);
            EXPECT_EQ(answer->port, c.port);
        }
    }
}

TEST_F(RegistryTest, ASearchKeepsAtMost64BoxesAndSaysOnceThatItIgnoredTheRest)
{
    // Has to be set before the search, since the notice is counted from the kept console lines at
    // the end.
    t.engine().console().keepLines = true;
    std::vector<ScanReport> reports;
    api->scanForBox([&](const ScanReport& report) { reports.push_back(report); });
    // 70 boxes answer, each twice, then the first box a third time.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 70; ++i)
            t.udp().deliver(answerFrom("10.1.0." + std::to_string(i + 1)));
    }
    t.udp().deliver(answerFrom("10.1.0.1"));
    t.advance(12000);
    ASSERT_FALSE(reports.empty());
    const ScanReport end = reports.back();
    // Takes the end report off, so the rest are the single answers and their number can be
    // compared with the counter.
    reports.pop_back();
    EXPECT_TRUE(end.scanFinished);
    // One datagram is read at each of the 120 polls: the 64 boxes once, 50 of them a second
    // time; the 6 past the bound never count.
    EXPECT_EQ(end.counter, 64 + 50);
    EXPECT_EQ(static_cast<int>(reports.size()), end.counter);
    EXPECT_EQ(context->saveData.stbList.size(), 64u);
    EXPECT_EQ(savedIps().size(), 64u);
    EXPECT_EQ(savedIps().back(), "10.1.0.64");
    // Six boxes are turned away but only one line may say so, otherwise a crowded network would
    // flood the console.
    int told = 0;
    for (const auto& line : t.engine().console().lines)
        told += line.find("more than 64 boxes") != std::string::npos;
    EXPECT_EQ(told, 1);

    // The bound is per search: the next one takes the others.
    for (int i = 64; i < 70; ++i)
        t.udp().deliver(answerFrom("10.1.0." + std::to_string(i + 1)));
    api->scanForBox([&](const ScanReport& report) { reports.push_back(report); });
    t.advance(12000);
    // The 64 saved boxes and the 6 others. The saved list may grow past 64, as the bound limits
    // what one search adds, not the length of the list.
    EXPECT_EQ(context->saveData.stbList.size(), 70u);
}
