// The Box link over real sockets: libcurl and a system UDP socket against kalvo-box-sim, whose
// boxes listen on 127.0.0.2 to 127.0.0.4, port 80, inside this process's network namespace.

#include "RealBoxLink.h"
#include "app/libs/api/replies.h"
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace boxlink;
using testsupport::BoxSimProcess;
using nlohmann::json;

namespace {

// What every emulator of these tests runs with, after its boxes.
const std::vector<std::string> emulated { "--content", "127.0.0.1:8080", "--channels", "40", "--mx-scale", "0.05" };

struct BoxLinkIntegration : ::testing::Test {
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so outside the namespace no emulator
        // is started and no port 80 is touched.
        if (!testsupport::inPrivateNetwork())
            GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    }

    // The log lines of one box, in the order the box received them.
    static std::vector<json> logOf(const BoxSimProcess& sim, const std::string& box)
    {
        std::vector<json> lines;
        for (json& line : sim.log()) {
            if (line["box"] == box)
                lines.push_back(std::move(line));
        }
        return lines;
    }
};

}

// Sends five requests one at a time, each waiting for the reply before it, so the order of the
// box's log is fixed and can be compared row by row with the table.
TEST_F(BoxLinkIntegration, KeysAndVolumeReadsArriveExactlyAsTheTableSays)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));

    int replies = 0;
    auto count = [&](const engine::HttpReply&, const kalvo::Value&) { ++replies; };
    api.sendKey("channel_up", count);
    ASSERT_TRUE(link.runUntil([&] { return replies == 1; }));
    // A key with a two-byte UTF-8 letter and an ampersand, to see both escaped in the query.
    api.sendKey("ż&x", count);
    ASSERT_TRUE(link.runUntil([&] { return replies == 2; }));
    std::optional<kalvo::VolumeState> volume;
    api.volumeRequest("get", [&](const engine::HttpReply& reply, const kalvo::Value&) {
        // Parsed inside the callback, while the reply is at hand; the optional stays empty if the
        // body doesn't parse as a volume.
        volume = kalvo::replies::volume(reply.body);
        ++replies;
    });
    ASSERT_TRUE(link.runUntil([&] { return replies == 3; }));
    api.reminderAdd(count, "Film+1", 1768478400, 0);
    ASSERT_TRUE(link.runUntil([&] { return replies == 4; }));
    std::optional<bool> standby;
    // Kept apart from the value, because the status callback may also deliver an empty optional,
    // which must not look like no answer.
    bool stateCame = false;
    api.getStbStatus([&](std::optional<bool> value) {
        standby = value;
        stateCame = true;
    });
    ASSERT_TRUE(link.runUntil([&] { return stateCame; }));

    ASSERT_TRUE(volume);
    EXPECT_GE(volume->volume, 0);
    EXPECT_TRUE(standby.has_value());

    const auto log = logOf(sim, "127.0.0.2:80");
    // Fatal, since the loop indexes the table by the log's size and the checks after it read fixed
    // rows.
    ASSERT_EQ(log.size(), 5u);
    struct Expected {
        const char* method;
        const char* path;
        const char* rawQuery;
    };
    // The raw queries show the escaping itself: ż is the bytes C5 BC, & becomes %26, and the + of
    // Film+1 becomes %2B, as a bare + would be read as a space in form encoding.
    const Expected expected[] = {
        { "POST", "/RemoteControl/KeyHandling/sendKey", "key=channel_up" },
        { "POST", "/RemoteControl/KeyHandling/sendKey", "key=%C5%BC%26x" },
        { "GET", "/RemoteControl/Volume/get", "" },
        { "GET", "/EPG/Reminders/remindEvent", "channelId=Film%2B1&time=1768478400&ignoreConflict=0" },
        { "GET", "/Main/State/get", "" },
    };
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(log[i].dump());
        EXPECT_EQ(log[i]["method"], expected[i].method);
        EXPECT_EQ(log[i]["path"], expected[i].path);
        EXPECT_EQ(log[i]["rawQuery"], expected[i].rawQuery);
        // Expected on the GET rows as well as on the POST rows.
        EXPECT_EQ(log[i]["headers"]["Content-Type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(log[i]["body"], "");
    }
    EXPECT_EQ(log[0]["headers"]["Content-Length"], "0");
    // The same request after the emulator's decoding: one parameter holding the whole key. An
    // unescaped & would have split it in two.
    EXPECT_EQ(log[1]["query"]["key"], "ż&x");
    EXPECT_EQ(log[1]["query"].size(), 1u);
    EXPECT_EQ(log[3]["query"]["channelId"], "Film+1");
}

// Each box is reported as it is found, and a last report with scanFinished closes the search.
TEST_F(BoxLinkIntegration, TheSearchFindsThreeBoxes)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80", "127.0.0.3:80", "127.0.0.4:80" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    std::vector<kalvo::ScanReport> reports;
    link.api().client().findBoxes({ .callback = [&](const kalvo::ScanReport& report) { reports.push_back(report); }, .time = 1500 });
    // The limit is well above the 1500 ms search time, so only a search that fails to finish runs
    // into it.
    ASSERT_TRUE(link.runUntil([&] { return !reports.empty() && reports.back().scanFinished; }, 5000));

    // A multiset, so that a box reported twice fails the comparison instead of vanishing as a
    // duplicate.
    std::multiset<std::string> found;
    // Stops before the last report, which sums up the search. Writing i + 1 < size() instead of i
    // < size() - 1 avoids unsigned wrap-around on an empty list.
    for (size_t i = 0; i + 1 < reports.size(); ++i)
        found.insert(reports[i].ip);
    EXPECT_EQ(found, (std::multiset<std::string> { "127.0.0.2", "127.0.0.3", "127.0.0.4" }));
    EXPECT_TRUE(reports.back().boxFound);
    EXPECT_EQ(reports.back().counter, 3);
    EXPECT_EQ(reports[0].port, "80");
}

// Probes a healthy, a hanging and a refusing box at the same time and tells them apart by how long
// each answer takes.
TEST_F(BoxLinkIntegration, ASilentBoxProbesFalseAfterThreeSecondsAndARefusedOneAtOnce)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80", "127.0.0.3:80,fault=hang", "127.0.0.4:80,fault=refuse" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    // One start for all three probes, so a probe that had to wait behind the hanging one would
    // show it in its time.
    const double start = link.engine().clock().nowMs();
    std::map<std::string, std::pair<bool, double>> answers;
    for (const char* box : { "127.0.0.2", "127.0.0.3", "127.0.0.4" })
        api.isBoxInRange([&, box](bool inRange) { answers[box] = { inRange, link.engine().clock().nowMs() - start }; }, std::string(box));
    ASSERT_TRUE(link.runUntil([&] { return answers.size() == 3; }, 6000));

    EXPECT_TRUE(answers["127.0.0.2"].first);
    EXPECT_FALSE(answers["127.0.0.3"].first);
    // The nominal 3000 ms gets 100 ms of slack downwards and a second upwards for timers and
    // scheduling.
    EXPECT_GE(answers["127.0.0.3"].second, 2900);
    EXPECT_LT(answers["127.0.0.3"].second, 4000);
    EXPECT_FALSE(answers["127.0.0.4"].first);
    // Far below three seconds: a refused connection must be reported as such and not left to the
    // timeout.
    EXPECT_LT(answers["127.0.0.4"].second, 500);

    // A key to the refused box calls nothing and, on Wi-Fi, shows nothing.
    api.setStbId(std::string("127.0.0.4"));
    bool called = false;
    api.sendKey("ok", [&](const engine::HttpReply&, const kalvo::Value&) { called = true; });
    // Waits for the failed request to leave the client; the 50 ms after it give a late callback or
    // alert the time to appear.
    link.runUntil([&] { return link.http().inFlight() == 0; }, 2000);
    link.runFor(50);
    EXPECT_FALSE(called);
    EXPECT_TRUE(link.engine().native().alerts().empty());
}

// Queues 45 programme requests at once and checks from both ends that they go out singly: by the
// client's in-flight count and by the arrival times in the box's log.
TEST_F(BoxLinkIntegration, TheProgrammeQueueNeverHasTwoRequestsInFlight)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80,fault=slow:20@/EPG/Programs" }, emulated));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));

    // A reset gives days 0 to 2 their buckets.
    api.appDataReset();
    // The list has to be there first, since the programme requests below are made from its
    // channels.
    std::string listOutcome;
    api.getChannelsList([&](std::string_view outcome) { listOutcome = outcome; });
    ASSERT_TRUE(link.runUntil([&] { return !listOutcome.empty(); }));
    ASSERT_EQ(listOutcome, "success");
    const auto& channels = api.returnChannelsList();
    ASSERT_EQ(channels.size(), 40u);

    // Day 0 for every channel through the prefetch, and day 1 for a few through single requests.
    int answers = 0, withData = 0;
    auto counted = [&](std::string_view outcome, int) {
        ++answers;
        // Adds 1 only for this outcome, whose spelling must match the string the api reports.
        withData += outcome == "data recieved";
    };
    // These calls name no channel. Together the seven must bring 40 answers, one for each channel,
    // which with the five single requests below makes the 45 waited for.
    for (int call = 0; call < 7; ++call)
        api.getChannelData(counted, 0);
    for (int i = 0; i < 5; ++i)
        api.getChannelData(counted, 1, channels[i].id);
    size_t mostInFlight = 0;
    ASSERT_TRUE(link.runUntil(
        [&] {
            // Sampled at each check of the condition, so the peak is the highest count seen
            // between turns of the loop.
            mostInFlight = std::max(mostInFlight, link.http().inFlight());
            return answers == 45;
        },
        20000));
    // Exactly 1: a peak of 0 would mean that the sampling never saw a request.
    EXPECT_EQ(mostInFlight, 1u);
    EXPECT_EQ(withData, 45);
    EXPECT_EQ(api.returnChannelsData().at(0).size(), 40u);

    // The box saw them one after another, each at least the box's 20 ms after the one before,
    // in the order they were queued.
    std::vector<json> ranges;
    for (json& line : logOf(sim, "127.0.0.2:80")) {
        if (line["path"] == "/EPG/Programs/getRange")
            ranges.push_back(std::move(line));
    }
    ASSERT_EQ(ranges.size(), 45u);
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The first 40 entries are day 0 in list order. Entries 40 to 44 are the day 1 requests
        // and start over at channel 0, so entry 42 belongs to channels[2].
        const std::string expected = i < 40 ? channels[i].id : channels[i - 40].id;
        EXPECT_EQ(ranges[i]["query"]["channelId"], expected);
        if (i > 0) {
            // One millisecond under the box's delay, to allow for times logged in whole
            // milliseconds.
            EXPECT_GE(ranges[i]["time"].get<int64_t>() - ranges[i - 1]["time"].get<int64_t>(), 19);
        }
    }
}

TEST_F(BoxLinkIntegration, DaysAppsAndThePromoOfTheEmulatorAreRead)
{
    // Two days back and four ahead fix the list of days expected below: 2 + today + 4 = 7 entries.
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80" }, emulated, { "--days-back", "2", "--days-ahead", "4" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));

    std::optional<bool> anyDay;
    api.getAvailableDays([&](bool any) { anyDay = any; });
    std::string appsOutcome;
    api.getAppsData([&](std::string_view outcome) { appsOutcome = outcome; });
    // The outer optional says whether the callback has come, the inner one whether it brought a
    // record.
    std::optional<std::optional<kalvo::PromoRecord>> promo;
    api.getPromo([&](const std::optional<kalvo::PromoRecord>& record) { promo = record; });
    // All three requests are left to overlap, and the wait ends when the last one has answered.
    ASSERT_TRUE(link.runUntil([&] { return anyDay && !appsOutcome.empty() && promo; }));

    EXPECT_TRUE(*anyDay);
    std::vector<int> days;
    for (auto& day : api.returnAvailableDays())
        days.push_back(day.whatDay);
    EXPECT_EQ(days, (std::vector<int> { -2, -1, 0, 1, 2, 3, 4 }));
    EXPECT_EQ(api.returnDayLable(0), "dzisiaj");

    EXPECT_EQ(appsOutcome, "success");
    EXPECT_FALSE(api.returnAppsData().categoriesList.empty());
    EXPECT_FALSE(api.returnActiveApps("all").empty());
    // Tests the inner optional and is fatal, because the next two lines read the record through
    // it.
    ASSERT_TRUE(*promo);
    EXPECT_FALSE((*promo)->id.empty());
    EXPECT_TRUE((*promo)->action.app.isActive);
}

// Follows ids holding characters with a meaning in URLs through the request, the stored data and
// the name of the logo file.
TEST_F(BoxLinkIntegration, ChannelIdsWithUrlCharactersReachTheBoxWhole)
{
    BoxSimProcess sim(testsupport::emulatorArguments({ "127.0.0.2:80" }, emulated, { "--hostile-ids" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    RealBoxLink link;
    auto& api = link.api();
    api.setStbId(std::string("127.0.0.2"));
    api.appDataReset();
    std::string listOutcome;
    api.getChannelsList([&](std::string_view outcome) { listOutcome = outcome; });
    ASSERT_TRUE(link.runUntil([&] { return !listOutcome.empty(); }));
    const auto channels = api.returnChannelsList();

    std::vector<std::string> hostile;
    for (const auto& channel : channels) {
        if (channel.id.find_first_of("/&%#?+ ") != std::string::npos)
            hostile.push_back(channel.id);
    }
    // Keeps the loops below from passing on an empty or nearly empty selection.
    ASSERT_GE(hostile.size(), 4u);
    int answers = 0, withData = 0;
    for (const std::string& id : hostile) {
        api.getChannelData(
            [&](std::string_view outcome, int) {
                ++answers;
                withData += outcome == "data recieved";
            },
            0, id);
    }
    ASSERT_TRUE(link.runUntil([&] { return answers == static_cast<int>(hostile.size()); }));
    EXPECT_EQ(withData, answers);

    std::vector<std::string> asked;
    for (json& line : logOf(sim, "127.0.0.2:80")) {
        if (line["path"] == "/EPG/Programs/getRange")
            asked.push_back(line["query"]["channelId"]);
    }
    // The ids as the emulator decoded them, in the order they were asked for; an id cut at a # or
    // & would differ here.
    EXPECT_EQ(asked, hostile);
    for (const std::string& id : hostile) {
        const std::filesystem::path file = link.engine().files().path(kalvo::Api::channelLogoFile(id), engine::BaseDir::temporary);
        // A slash in an id must not turn into a directory: the logo has to lie directly in the
        // temporary directory.
        EXPECT_EQ(file.parent_path(), link.engine().files().temporaryDir) << id;
        // The data is looked up by the unescaped id, the same key the channel list uses.
        EXPECT_FALSE(api.returnChannelsData().at(0).at(id).empty()) << id;
    }
}
