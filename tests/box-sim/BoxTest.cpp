// The box's HTTP interface, through a running emulator: state and keys, volume and mute,
// reminders and recordings, channels and programme ranges, the day probe, apps.

#include <gtest/gtest.h>

#include <ctime>

#include "HttpHelpers.h"
#include "box-sim/Guide.h"
#include "support/BoxSimProcess.h"

namespace boxsim::testing {
namespace {

using nlohmann::json;
using testsupport::BoxSimProcess;
using testsupport::loopbackArguments;

// Runs a new emulator process for each test and talks to it over HTTP, so standby, volume,
// reminders and recordings start from their defaults and no test sees what another one changed.
// The constructor launches the process, SetUp() ends the test if it did not come up, and the test
// bodies then go through sendKey() for keys and get() for the JSON calls. Derived fixtures differ
// only in the extra command-line arguments they hand to the constructor. Times sent to the guide
// are Unix seconds, while reminders and timers report milliseconds.
class BoxTest : public ::testing::Test {
protected:
    explicit BoxTest(std::vector<std::string> extra = {}) : sim(loopbackArguments(1, std::move(extra))) {}

    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test sends requests to
    // an emulator that did not start.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.startupOutput(); }

    // Returns the HTTP status, or -1 when no reply came at all. The key must be encoded: a bare
    // "&" in it would end the parameter.
    int sendKey(const std::string& key) {
        const auto reply = box.Post(("/RemoteControl/KeyHandling/sendKey?key=" + encode(key)).c_str(), "",
                                    "application/x-www-form-urlencoded");
        return reply ? reply->status : -1;
    }
    // Pass status where a refusal is expected or the code itself matters; without it only the body
    // is returned.
    json get(const std::string& path, int* status = nullptr) { return getJson(box, path, status); }

    // Must stay above box, whose initializer asks sim for its port. Members are destroyed in
    // reverse, so the client goes before the process.
    BoxSimProcess sim;
    // Port 1 is only a filler for an emulator that is not ready; SetUp() stops the test before it
    // is used.
    httplib::Client box{"127.0.0.1", sim.ready() ? sim.port(0) : 1};
};

TEST_F(BoxTest, OnOffTogglesStandby) {
    EXPECT_EQ(get("/Main/State/get"), json({{"standby", false}}));
    EXPECT_EQ(sendKey("on_off"), 200);
    EXPECT_EQ(get("/Main/State/get")["standby"], true);
    EXPECT_EQ(sendKey("on_off"), 200);
    EXPECT_EQ(get("/Main/State/get")["standby"], false);
}

TEST_F(BoxTest, KeysArePostsWithAKey) {
    EXPECT_EQ(sendKey("channel_up"), 200);
    EXPECT_EQ(sendKey("ż&"), 200);  // typed text: any key is accepted
    // The refusals are told apart: no key gives 400, the wrong method gives 405 even with a key,
    // and an unknown path gives 404.
    EXPECT_EQ(box.Post("/RemoteControl/KeyHandling/sendKey", "", "text/plain")->status, 400);
    EXPECT_EQ(box.Get("/RemoteControl/KeyHandling/sendKey?key=ok")->status, 405);
    EXPECT_EQ(box.Get("/No/Such/path")->status, 404);
}

TEST_F(BoxTest, VolumeKeysStepTheVolumeAndMuteToggles) {
    // One key press moves the volume by 5, so two presses take it from 30 to 40.
    EXPECT_EQ(get("/RemoteControl/Volume/get"), json({{"volume", 30}, {"muted", false}}));
    sendKey("volume_up");
    sendKey("volume_up");
    EXPECT_EQ(get("/RemoteControl/Volume/get")["volume"], 40);
    sendKey("mute");
    EXPECT_EQ(get("/RemoteControl/Volume/get"), json({{"volume", 40}, {"muted", true}}));
    sendKey("volume_down");  // changing the volume ends muting
    EXPECT_EQ(get("/RemoteControl/Volume/get"), json({{"volume", 35}, {"muted", false}}));
    // Thirty presses would reach 35 + 150 = 185, so this checks the stop at 100; the thirty
    // presses down check the stop at 0.
    for (int i = 0; i < 30; ++i) sendKey("volume_up");
    EXPECT_EQ(get("/RemoteControl/Volume/get")["volume"], 100);
    for (int i = 0; i < 30; ++i) sendKey("volume_down");
    EXPECT_EQ(get("/RemoteControl/Volume/get")["volume"], 0);
}

// The programme of the channel that starts at least `after` seconds from now, from the box.
json programmeStartingAfter(httplib::Client& box, const std::string& channelId, long long after) {
    const long long now = std::time(nullptr);
    const json list = getJson(box, "/EPG/Programs/getRange?channelId=" + encode(channelId) +
                                       "&startTime=" + std::to_string(now) + "&endTime=" + std::to_string(now + 86400));
    for (const json& programme : list) {
        // The box lists programmes in order of time, so the first match is the earliest one.
        if (programme["startTime"].get<long long>() > now + after) return programme;
    }
    // Becomes a JSON null, which callers must rule out with is_object() before reading members.
    return nullptr;
}

TEST_F(BoxTest, RemindersAreAddedListedAndDeleted) {
    // An hour's lead keeps the programme in the future for the whole test, since a reminder for
    // one already running is refused.
    const json programme = programmeStartingAfter(box, "Film+1", 3600);
    ASSERT_TRUE(programme.is_object());
    const std::string start = std::to_string(programme["startTime"].get<long long>());
    // The "+" of the id is written %2B, because a bare "+" in a query is read as a space.
    const std::string list = "/EPG/Reminders/getList?channelId=Film%2B1";
    EXPECT_EQ(get(list), json::array());

    int status = 0;
    get("/EPG/Reminders/remindEvent?channelId=Film%2B1&time=" + start + "&ignoreConflict=0", &status);
    EXPECT_EQ(status, 200);
    const json reminders = get(list);
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0]["name"], programme["name"]);
    // A reminder ends when its programme starts. The guide gives that time in seconds and the
    // reminder in milliseconds, hence the factor 1000.
    EXPECT_EQ(reminders[0]["endTime"], programme["startTime"].get<long long>() * 1000);
    EXPECT_EQ(get("/EPG/Reminders/getList?channelId=tele5"), json::array());

    get("/EPG/Reminders/remindEvent?channelId=Film%2B1&time=" + start + "&ignoreConflict=0", &status);
    EXPECT_EQ(status, 409);  // already set
    get("/EPG/Reminders/remindEvent?channelId=Film%2B1&time=" + std::to_string(std::stoll(start) + 1) +
            "&ignoreConflict=0",
        &status);
    EXPECT_EQ(status, 404);  // no programme starts then
    // Neither the duplicate nor the request with the wrong time may leave an entry behind.
    EXPECT_EQ(get(list).size(), 1u);

    get("/EPG/Reminders/delete?reminderId=" + to_string(reminders[0]["id"]), &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(get(list), json::array());
    get("/EPG/Reminders/delete?reminderId=" + to_string(reminders[0]["id"]), &status);
    EXPECT_EQ(status, 404);
}

TEST_F(BoxTest, RemindersForProgrammesUnderwayAreRefused) {
    const long long now = std::time(nullptr);
    // A range of one second starting now overlaps the programme on air, so the first entry is the
    // one underway.
    const json onAir = getJson(box, "/EPG/Programs/getRange?channelId=tele5&startTime=" + std::to_string(now) +
                                        "&endTime=" + std::to_string(now + 1))[0];
    int status = 0;
    get("/EPG/Reminders/remindEvent?channelId=tele5&time=" + to_string(onAir["startTime"]) + "&ignoreConflict=0",
        &status);
    // The start time is a real one, so the answer is 400 and not the 404 given when no programme
    // starts at that time.
    EXPECT_EQ(status, 400);
    EXPECT_EQ(get("/EPG/Reminders/getList?channelId=tele5"), json::array());
}

TEST_F(BoxTest, RecordingsAreAddedListedAndDeletedEvenOnAir) {
    const long long now = std::time(nullptr);
    const json onAir = getJson(box, "/EPG/Programs/getRange?channelId=Info%2024&startTime=" + std::to_string(now) +
                                        "&endTime=" + std::to_string(now + 1))[0];
    int status = 0;
    get("/EPG/Timers/recordEvent?channelId=Info%2024&time=" + to_string(onAir["startTime"]) + "&ignoreConflict=0",
        &status);
    // Unlike a reminder, a recording may be set after its programme has begun.
    EXPECT_EQ(status, 200);
    const json timers = get("/EPG/Timers/getList?channelId=Info%2024");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0]["startTime"], onAir["startTime"].get<long long>() * 1000);
    // A timer keeps the programme's name inside config, whereas a reminder has it at the top
    // level.
    EXPECT_EQ(timers[0]["config"]["name"], onAir["name"]);

    get("/EPG/Timers/delete?timerId=" + to_string(timers[0]["id"]), &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(get("/EPG/Timers/getList?channelId=Info%2024"), json::array());
}

TEST_F(BoxTest, RecordingsBeyondTheTunersConflict) {
    int status = 0;
    std::vector<std::string> channels = {"tele5", "jedynka", "dwojka"};
    const long long now = std::time(nullptr);
    for (size_t i = 0; i < channels.size(); ++i) {
        // The programmes are all on air at the same moment, so their recordings overlap whatever
        // the guide holds.
        const json onAir = getJson(box, "/EPG/Programs/getRange?channelId=" + channels[i] + "&startTime=" +
                                            std::to_string(now) + "&endTime=" + std::to_string(now + 1))[0];
        get("/EPG/Timers/recordEvent?channelId=" + channels[i] + "&time=" + to_string(onAir["startTime"]) +
                "&ignoreConflict=0",
            &status);
        // Two recordings fit at once: indexes 0 and 1 get 200, and the third gets 409.
        EXPECT_EQ(status, i < 2 ? 200 : 409) << channels[i];
    }
    // Without a channelId the list covers all channels. The refused recording is not in it.
    EXPECT_EQ(get("/EPG/Timers/getList").size(), 2u);
}

TEST_F(BoxTest, ChannelListHasIdsNumbersAndNames) {
    const json channels = get("/Live/Channels/getList");
    // The number served when no --channels argument is given.
    ASSERT_EQ(channels.size(), 40u);
    EXPECT_EQ(channels[0], json({{"id", "tele5"}, {"zap", 1}, {"name", "Tele 5"}}));
    // Ids with a plus sign and with a space must both occur, as these are the ones a client gets
    // wrong if it does not encode them.
    bool plus = false, space = false;
    for (const json& channel : channels) {
        plus = plus || channel["id"].get<std::string>().find('+') != std::string::npos;
        space = space || channel["id"].get<std::string>().find(' ') != std::string::npos;
    }
    EXPECT_TRUE(plus);
    EXPECT_TRUE(space);
}

TEST_F(BoxTest, ProgrammeRangesAreOrderedOverlappingAndRepeatable) {
    // Midnight at the start of tomorrow, local time.
    const long long midnight = localMidnight(std::time(nullptr), 1);
    const std::string path = "/EPG/Programs/getRange?channelId=Sport%2B%20HD&startTime=" + std::to_string(midnight) +
                             "&endTime=" + std::to_string(midnight + 86400);
    const json day = get(path);
    ASSERT_GT(day.size(), 5u);
    for (size_t i = 0; i < day.size(); ++i) {
        for (const char* member : {"startTime", "endTime", "name", "subcategory"}) {
            EXPECT_TRUE(day[i].contains(member)) << member;
        }
        // A programme belongs to the range if it overlaps it at all. One from 23:30 to 00:30 is
        // returned for both days, but one that starts exactly at the end of the range is not.
        EXPECT_LT(day[i]["startTime"].get<long long>(), midnight + 86400);
        EXPECT_GT(day[i]["endTime"].get<long long>(), midnight);
        if (i > 0) {
                // Programmes follow one another without gaps or overlaps.
                EXPECT_EQ(day[i]["startTime"], day[i - 1]["endTime"]);
            }
    }
    // Asking again must give the same guide, as clients look programmes up later by the start
    // times they were given.
    EXPECT_EQ(get(path), day);

    int status = 0;
    get("/EPG/Programs/getRange?channelId=Film+1&startTime=1&endTime=2", &status);  // "+" is a space
    EXPECT_EQ(status, 404);
    get("/EPG/Programs/getRange?channelId=tele5&startTime=abc&endTime=2", &status);
    EXPECT_EQ(status, 400);
}

TEST_F(BoxTest, DayProbesAnswer200ForTheDaysWithData) {
    // As the app probes: a one-second range at the start of the current hour, moved by whole
    // days, from six days back to six ahead. Data runs from two days back to four ahead.
    const std::time_t now = std::time(nullptr);
    // Integer division drops the minutes and seconds: 13:47:10 becomes 13:00:00 for zones a whole
    // number of hours from UTC.
    const long long hour = now / 3600 * 3600;
    // The days with data form a half-open span: the midnight that opens day -2 is inside, the one
    // that opens day 5 is outside.
    const long long first = localMidnight(now, -2), last = localMidnight(now, 5);
    int available = 0;
    for (int day = -6; day <= 6; ++day) {
        const long long t = hour + day * 86400LL;
        int status = 0;
        get("/EPG/Programs/getRange?channelId=tele5&startTime=" + std::to_string(t) + "&endTime=" + std::to_string(t + 1),
            &status);
        EXPECT_EQ(status, t >= first && t < last ? 200 : 404) << "day " << day;
        available += status == 200;
    }
    // Days -2 to 4 make seven. The total is checked apart from the loop, whose expected codes come
    // from computed midnights.
    EXPECT_EQ(available, 7);
}

TEST_F(BoxTest, AppsAreListedAndOpened) {
    const json apps = get("/Applications/State/get");
    ASSERT_GT(apps.size(), 3u);
    for (const json& app : apps) EXPECT_TRUE(app["id"].is_string());
    const std::string id = apps[0]["id"];
    int status = 0;
    get("/Applications/Lifecycle/open?appId=" + encode(id), &status);
    EXPECT_EQ(status, 200);
    get("/Applications/Lifecycle/open?appId=no.such.app", &status);
    EXPECT_EQ(status, 404);
    // The emulator's own state is served on the content port, not on the box's port.
    httplib::Client control("127.0.0.1", sim.contentPort());
    // Exactly one id is expected, so the unknown app must not have been recorded as opened.
    EXPECT_EQ(getJson(control, "/_sim/state")["boxes"][0]["openedApps"], json::array({id}));
}

// A box address already in use fails the start: two emulators must never share one box's requests.
TEST_F(BoxTest, ASecondEmulatorOnATakenAddressDoesNotStart) {
    const BoxSimProcess second({"--box", sim.boxes()[0]});
    EXPECT_FALSE(second.ready()) << second.startupOutput();
    // The first emulator must still answer after the failed start, with its state unchanged.
    EXPECT_EQ(get("/Main/State/get"), json({{"standby", false}}));
}

// Narrows the guide to three channels and to today and tomorrow, to show that the arguments set
// its limits.
class ShortGuideBoxTest : public BoxTest {
protected:
    ShortGuideBoxTest() : BoxTest({"--channels", "3", "--days-back", "0", "--days-ahead", "1"}) {}
};

TEST_F(ShortGuideBoxTest, ServesTheConfiguredChannelsAndDays) {
    EXPECT_EQ(get("/Live/Channels/getList").size(), 3u);
    const long long today = localMidnight(std::time(nullptr), 0);
    // Each time lies an hour from a midnight: 23:00 yesterday is refused, 01:00 today and 01:00
    // tomorrow are served, and 01:00 the day after is refused again. These clock times hold for
    // days of 24 hours.
    const std::pair<long long, int> cases[] = {
        {today - 3600, 404}, {today + 3600, 200}, {today + 86400 + 3600, 200}, {today + 2 * 86400 + 3600, 404}};
    for (const auto& [t, expected] : cases) {
        int status = 0;
        get("/EPG/Programs/getRange?channelId=tele5&startTime=" + std::to_string(t) + "&endTime=" + std::to_string(t + 1),
            &status);
        EXPECT_EQ(status, expected) << t - today;
    }
}

// Adds channels whose ids are awkward to put in a URL to two ordinary ones.
class HostileIdsBoxTest : public BoxTest {
protected:
    HostileIdsBoxTest() : BoxTest({"--channels", "2", "--hostile-ids"}) {}
};

TEST_F(HostileIdsBoxTest, ServesEveryChannelByItsEncodedId) {
    const json channels = get("/Live/Channels/getList");
    // The two channels asked for plus five that --hostile-ids adds.
    ASSERT_EQ(channels.size(), 7u);
    const long long now = std::time(nullptr);
    for (const json& channel : channels) {
        const std::string id = channel["id"];
        int status = 0;
        const json list = get("/EPG/Programs/getRange?channelId=" + encode(id) + "&startTime=" + std::to_string(now) +
                                  "&endTime=" + std::to_string(now + 3600),
                              &status);
        EXPECT_EQ(status, 200) << id;
        // Fatal, because the next line reads the first entry. The hour from now must hold at least
        // the programme on air.
        ASSERT_TRUE(list.is_array() && !list.empty()) << id;
        // The id has gone from the list through the encoded query and back, and must return
        // unchanged; a wrongly decoded one could otherwise pass by matching another channel.
        EXPECT_EQ(list[0]["channelId"], id);
    }
}

}  // namespace
}  // namespace boxsim::testing
