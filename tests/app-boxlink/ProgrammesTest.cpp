/*
 * Exercises the channel list, day probes, programme store and request queue through the public api
 * object, with replies scripted on http() and time moved by t.advance(). A test usually sets the
 * local clock, calls reset() so that days 0 to 2 have buckets, registers replies, makes its calls
 * and advances far enough for the replies to arrive. It then checks three things: the callback
 * results, the stored data and the transport's log of what was sent and when. The later TEST cases
 * drive a ProgrammeQueue directly, without the box API around it. The last two fill the store with
 * lists of several MiB to see which ones are dropped.
 */
#include "Fixture.h"

#include "app/libs/api/ProgrammeQueue.h"

#include <regex>

using namespace boxlink;
using engine::ScriptedHttp;
using kalvo::Helper;

namespace {

// Every helper here works on the fixture's one api object and one transport log, so their effects
// add up within a test. The log helpers see all requests sent since the test began.
struct ProgrammesTest : BoxLinkTest {
    // A box with channels "ch1".."chN" and programme data for the days `from` to `to`.
    void boxWithDays(int from, int to)
    {
        // Answered late, so that overlapping probes would show.
        http().when("channelId=tele5", ScriptedHttp::reply(404, "", 20));
        // These rules are registered after the general 404 and must win wherever both match a URL.
        // A day outside the range falls back to the 404 and so counts as having no data.
        for (int day = from; day <= to; ++day) {
            // Inside this loop t is a timestamp and hides the fixture's engine of the same name.
            // The "&" closing the pattern below ends the number, so one time cannot match as the
            // beginning of a longer one.
            const std::time_t t = api->helper().startOfHour() + day * 86400;
            http().when("channelId=tele5&startTime=" + std::to_string(t) + "&", ScriptedHttp::ok("[]", 20));
        }
    }
    // Loads the list through the real request and parsing, then advances 1 ms so that the reply is
    // handled before the caller goes on. Call it after reset(), since a data reset empties the
    // channel list.
    void channels(int count)
    {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 1; i <= count; ++i)
            list.push_back({ { "id", "ch" + std::to_string(i) }, { "zap", i }, { "name", "Kanał " + std::to_string(i) } });
        http().when("/Live/Channels/getList", ScriptedHttp::ok(list.dump()));
        api->getChannelsList({});
        t.advance(1);
    }
    // Gives days 0 to 2 their buckets, as a data reset does.
    void reset() { api->appDataReset(); }

    // Takes the text up to the next "&" exactly as sent, so percent escapes stay encoded. A URL
    // without the parameter gives an empty string.
    static std::string channelOf(const std::string& url)
    {
        std::smatch match;
        return std::regex_search(url, match, std::regex("channelId=([^&]*)")) ? match[1].str() : "";
    }
    // Lists channels in the order their requests went out, including one that is still waiting for
    // its reply. Requests still held in the queue do not appear.
    std::vector<std::string> requestedChannels()
    {
        std::vector<std::string> list;
        for (auto* sent : http().sentTo("/EPG/Programs/getRange"))
            list.push_back(channelOf(sent->request.url));
        return list;
    }
};

// Names the programmes P1, P2 and so on by position. Each one also carries an "extra" field which
// the parser has to tolerate.
std::string programmesJson(std::initializer_list<std::pair<std::time_t, std::time_t>> spans)
{
    nlohmann::json list = nlohmann::json::array();
    int n = 0;
    for (auto [start, end] : spans)
        list.push_back({ { "startTime", start }, { "endTime", end }, { "name", "P" + std::to_string(++n) }, { "episodeNum", "1.12" }, { "extra", true } });
    return list.dump();
}

}

TEST_F(ProgrammesTest, DayWindowsFollowTheLocalClock)
{
    Helper& helper = api->helper();
    setLocalTime(2026, 1, 15, 14, 23, 17);
    auto today = helper.dayWindow(0);
    // Day 0 starts one hour before the current full hour: 14:23:17 goes down to 14:00 and then
    // back to 13:00. It ends at the coming midnight.
    EXPECT_EQ(today.start, localMoment(2026, 1, 15, 13, 0));
    EXPECT_EQ(today.end, localMoment(2026, 1, 16, 0, 0));
    auto dayAfterTomorrow = helper.dayWindow(2);
    // Any other day runs from midnight to midnight, whatever the time of day is now.
    EXPECT_EQ(dayAfterTomorrow.start, localMoment(2026, 1, 17, 0, 0));
    EXPECT_EQ(dayAfterTomorrow.end - dayAfterTomorrow.start, 86400);
    auto yesterday = helper.dayWindow(-1);
    EXPECT_EQ(yesterday.start, localMoment(2026, 1, 14, 0, 0));

    // One hour before 00:00 would fall on the previous day, so shortly after midnight the start
    // stays at today's midnight.
    setLocalTime(2026, 1, 15, 0, 30);
    today = helper.dayWindow(0);
    EXPECT_EQ(today.start, localMoment(2026, 1, 15, 0, 0));
    EXPECT_EQ(today.end, localMoment(2026, 1, 16, 0, 0));

    // The timeline lays day 0 out from the prefetch's timestamp over the rest of the day.
    setLocalTime(2026, 1, 15, 14, 23);
    // The bucket for day 0 has to exist before the prefetch. No channels are loaded, so the call
    // serves here only to set the timestamp that the layout below is measured from.
    reset();
    api->getChannelData({}, 0);
    EXPECT_EQ(helper.getInitialTime(0), localMoment(2026, 1, 15, 13, 0));
    // From 13:00 to midnight is 11 hours, so the hour before the current one counts as part of the
    // visible day.
    EXPECT_EQ(helper.getTimeToMidnight(0), 11 * 3600);
    EXPECT_EQ(helper.getInitialTime(1), localMoment(2026, 1, 16, 0, 0));
    EXPECT_EQ(helper.getTimeToMidnight(1), 86400);
    EXPECT_EQ(helper.getCurrentTime(2) - helper.getCurrentTime(0), 172800);
    // A negative day gives the same reference time as day 0 instead of moving back.
    EXPECT_EQ(helper.getCurrentTime(-3), helper.getCurrentTime(0));
}

TEST_F(ProgrammesTest, DayProbesRunOneAfterAnotherAndListTheAvailableDaysInOrder)
{
    setLocalTime(2026, 1, 15, 14, 23);
    // Seven of the fourteen probed days have data. The others get the 404.
    boxWithDays(-2, 4);
    std::optional<bool> answer;
    api->getAvailableDays([&](bool anyDay) { answer = anyDay; });
    // Fourteen probes of 20 ms each, one after another, need about 280 ms, so this leaves plenty
    // of room.
    t.advance(60000);

    ASSERT_EQ(answer, true);
    const auto probes = http().sentTo("channelId=tele5");
    ASSERT_EQ(probes.size(), 14u);
    const std::time_t hour = localMoment(2026, 1, 15, 14, 0);
    // The probes cover days -6 to 7: i = 0 is day -6, i = 4 is day -2 (the first with data) and i
    // = 13 is day 7. Each asks for a single second, from the start of the current hour on that
    // day.
    for (int i = 0; i < 14; ++i) {
        const std::time_t t = hour + (i - 6) * 86400;
        EXPECT_EQ(probes[i]->request.url, "http://10.0.0.5/EPG/Programs/getRange?channelId=tele5&startTime=" + std::to_string(t) + "&endTime=" + std::to_string(t + 1));
        if (i > 0) {
            // With replies 20 ms late, a probe sent before the previous one was answered would
            // show an earlier time here.
            EXPECT_GE(probes[i]->sentAt, probes[i - 1]->answeredAt);
        }
    }

    std::vector<std::pair<int, std::string>> days;
    for (auto& day : api->returnAvailableDays())
        days.push_back({ day.whatDay, day.lable });
    const std::vector<std::pair<int, std::string>> expected {
        { -2, "13-01-2026" }, { -1, "14-01-2026" }, { 0, "dzisiaj" }, { 1, "16-01-2026" }, { 2, "17-01-2026" }, { 3, "18-01-2026" }, { 4, "19-01-2026" },
    };
    // The order is by day, not by arrival. Day 0 is labelled with the Polish word for today and
    // the others with their date as dd-mm-yyyy.
    EXPECT_EQ(days, expected);
    EXPECT_EQ(api->returnDayLable(3), "18-01-2026");
    // Day 5 was probed but has no data, so it gets the text for "no data" instead of a date.
    EXPECT_EQ(api->returnDayLable(5), "brak danych");
    // Every available day has an empty bucket, and only those.
    auto& store = api->returnChannelsData();
    EXPECT_EQ(store.size(), 7u);
    EXPECT_TRUE(store.at(-2).empty());
}

TEST_F(ProgrammesTest, DayProbesAgainstASilentBoxAnswerFalseAndASecondRunRestartsTheFirst)
{
    http().when("channelId=tele5", ScriptedHttp::refused(10));
    std::vector<std::string> answers;
    api->getAvailableDays([&](bool anyDay) { answers.push_back(anyDay ? "first: days" : "first: none"); });
    // Each refusal takes 10 ms, so probes leave at 0, 10, 20, 30, 40 and 50 ms. At 55 ms the sixth
    // is still in flight when the second run starts.
    t.advance(55);
    api->getAvailableDays([&](bool anyDay) { answers.push_back(anyDay ? "second: days" : "second: none"); });
    t.advance(10000);
    // The first caller still gets its one answer, and gets it before the second. A restart must
    // not leave a caller waiting.
    EXPECT_EQ(answers, (std::vector<std::string> { "first: none", "second: none" }));
    // Six probes of the interrupted run plus a full run of fourteen. The remaining eight of the
    // first run are never sent.
    EXPECT_EQ(http().sentTo("channelId=tele5").size(), 6u + 14u);
    EXPECT_TRUE(api->returnAvailableDays().empty());
    EXPECT_EQ(api->returnDayLable(0), "brak danych");
    EXPECT_TRUE(alerts().empty()) << "no Wi-Fi check for the day probes";
}

TEST_F(ProgrammesTest, TheChannelListSucceedsOnlyWithAtLeastOneChannel)
{
    struct Case {
        ScriptedHttp::Answer answer;
        std::string outcome;
        // The length of the list after this case. The api object lives through all the cases, so a
        // failure that leaves the list alone shows the count from the case before.
        size_t channels;
    };
    // The order matters. The first case keeps two of three entries because the third has no id.
    // The refusal then keeps those two, while any reply that arrives without a usable channel
    // empties the list, even an error page with status 500.
    const Case cases[] = {
        { ScriptedHttp::ok(R"([{"id":"tvp1","zap":1,"name":"TVP 1"},{"id":"Film+1","zap":"12","name":"Film+"},{"zap":3}])"), "success", 2 },
        { ScriptedHttp::refused(), "fail", 2 }, // the list stays as it was
        { ScriptedHttp::ok("[]"), "fail", 0 },
        { ScriptedHttp::ok(R"([{"id":"tvp1"}])"), "success", 1 },
        { ScriptedHttp::reply(500, "<html>Error</html>"), "fail", 0 },
        { ScriptedHttp::ok(R"({"id":"tvp1"})"), "fail", 0 },
    };
    for (const Case& c : cases) {
        http().clearRules();
        http().when("/Live/Channels/getList", c.answer);
        std::string outcome;
        api->getChannelsList([&](std::string_view result) { outcome = result; });
        t.advance(1);
        EXPECT_EQ(outcome, c.outcome) << c.answer.body;
        EXPECT_EQ(api->returnChannelsList().size(), c.channels) << c.answer.body;
    }
    EXPECT_TRUE(alerts().empty());

    http().when("/Live/Channels/getList", ScriptedHttp::ok(R"([{"id":"tvp1","zap":1,"name":"TVP 1"},{"id":"Film+1","zap":"12","name":"Film+"}])"));
    api->getChannelsList({});
    t.advance(1);
    const auto& list = api->returnChannelsList();
    // The box may send zap as a number or as a string; both are stored as text.
    EXPECT_EQ(list[0].zap, "1");
    EXPECT_EQ(list[1].id, "Film+1");
    EXPECT_EQ(list[1].zap, "12");
}

TEST_F(ProgrammesTest, EachReplyIsReadOnlyAsFarAsItCanReasonablyBe)
{
    // The fixed JSON around the name is 25 bytes long: 22 before it and 3 after. Subtracting them
    // makes the body exactly as long as asked, and the ASSERT below guards that sum.
    const auto channelList = [](size_t bytes) { return R"([{"id":"tvp1","name":")" + std::string(bytes - 25, 'x') + R"("}])"; };
    // Exactly 4 MiB is still accepted and one byte more fails the whole request.
    const std::pair<size_t, std::string> lists[] = { { 4u << 20, "success" }, { (4u << 20) + 1, "fail" } };
    for (const auto& [bytes, expected] : lists) {
        const std::string body = channelList(bytes);
        ASSERT_EQ(body.size(), bytes);
        http().when("/Live/Channels/getList", ScriptedHttp::ok(body));
        std::string outcome;
        api->getChannelsList([&](std::string_view result) { outcome = result; });
        t.advance(1);
        EXPECT_EQ(outcome, expected) << bytes;
    }

    // A key's reply is not kept, however long: the key still counts as answered.
    http().when("sendKey", ScriptedHttp::ok(std::string(1u << 20, ' ')));
    std::optional<engine::HttpReply> key;
    api->sendKey("ok", [&](const engine::HttpReply& reply, const kalvo::Value&) { key = reply; });
    t.advance(1);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->status, 200);
    EXPECT_FALSE(key->bodyTooLarge);
    // The 1 MiB body is discarded without being reported as too large, so the caller still gets
    // status 200.
    EXPECT_TRUE(key->body.empty());

    // A state reply beyond 16 KiB is no state.
    http().when("/Main/State/get", ScriptedHttp::ok(R"({"standby":true,"x":")" + std::string(16u << 10, 'x') + R"("})"));
    bool called = false;
    api->getStbStatus([&](std::optional<bool>) { called = true; });
    t.advance(1);
    // The callback is not called at all, not even with an empty optional. Here 16384 bytes of
    // padding plus the JSON around them go over the limit.
    EXPECT_FALSE(called);
}

TEST_F(ProgrammesTest, APrefetchQueuesSixChannelsAtATimeAndStartsOverAtTheEnd)
{
    // The reset has to come before channels(), because it would empty the list again.
    reset();
    channels(20);
    http().when("/EPG/Programs/getRange", ScriptedHttp::ok("[]"));
    api->getChannelData({}, 0);
    t.advance(1000);
    EXPECT_EQ(requestedChannels(), (std::vector<std::string> { "ch1", "ch2", "ch3", "ch4", "ch5", "ch6" }));

    // Three calls in a row, without waiting for replies, must each take the next six channels
    // rather than repeat the ones already queued.
    for (int call = 0; call < 3; ++call)
        api->getChannelData({}, 0);
    t.advance(1000);
    auto requested = requestedChannels();
    // 6 from the first call, then 6, 6 and the 2 that are left. The last short group is not filled
    // up from the start of the list.
    ASSERT_EQ(requested.size(), 20u);
    EXPECT_EQ(requested[6], "ch7");
    EXPECT_EQ(requested.back(), "ch20");

    // The position is past ch20 now, so this call begins again and asks for ch1 to ch6.
    api->getChannelData({}, 0);
    t.advance(1000);
    EXPECT_EQ(requestedChannels().back(), "ch6");
}

TEST_F(ProgrammesTest, ProgrammeRequestsGoOneAtATimeInTheOrderQueued)
{
    reset();
    setLocalTime(2026, 1, 15, 14, 23);
    http().when("/EPG/Programs/getRange", ScriptedHttp::ok("[]", 30));
    std::vector<std::string> answered;
    // The id is copied into each callback because the callback runs later, when the loop variable
    // has moved on. The second id holds "+" and "&", which have to be escaped in the URL.
    for (const char* id : { "a", "Film+1&x", "c" })
        api->getChannelData([&, id = std::string(id)](std::string_view result, int) { answered.push_back(id + ": " + std::string(result)); }, 1, id);
    // After a reset only days 0 to 2 have buckets. A call for day 5 sends nothing and its callback
    // never runs.
    api->getChannelData([&](std::string_view, int) { answered.push_back("dropped"); }, 5, "a"); // no bucket
    t.advance(1000);

    // The results are compared letter by letter, so "recieved" is spelled here as the API reports
    // it.
    EXPECT_EQ(answered, (std::vector<std::string> { "a: data recieved", "Film+1&x: data recieved", "c: data recieved" }));
    const auto sent = http().sentTo("/EPG/Programs/getRange");
    ASSERT_EQ(sent.size(), 3u);
    // Unescaped, the "&" would end the channel id and start another parameter. The times are the
    // two midnights around day 1, the 16th.
    EXPECT_EQ(sent[1]->request.url, "http://10.0.0.5/EPG/Programs/getRange?channelId=Film%2B1%26x&startTime=" + std::to_string(localMoment(2026, 1, 16, 0, 0))
            + "&endTime=" + std::to_string(localMoment(2026, 1, 17, 0, 0)));
    EXPECT_EQ(sent[1]->request.headers.size(), 1u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i]->sentAt, sent[i - 1]->answeredAt);
}

TEST_F(ProgrammesTest, ProgrammeRepliesAreStoredOrCountAsNoData)
{
    reset();
    setLocalTime(2026, 1, 15, 14, 0);
    const std::time_t now = localMoment(2026, 1, 15, 14, 0);
    // A reference to the live bucket, so each case below sees what its own reply has changed.
    auto& bucket = api->returnChannelsData()[0];

    struct Case {
        ScriptedHttp::Answer answer;
        std::string outcome;
        // Without a value the channel must have no entry at all, while 0 means an entry with an
        // empty list. The two differ: an empty array is an answer, a failed reply is not.
        std::optional<size_t> programmes;
    };
    // Failures follow successes on purpose: the error page comes after a case that stored one
    // programme, so it passes only if the old entry is removed. In the fifth case the entry with a
    // text start time is skipped, and the one whose name is a number is kept.
    const Case cases[] = {
        { ScriptedHttp::ok(programmesJson({ { now - 600, now }, { now, now + 600 } })), "data recieved", 2 },
        { ScriptedHttp::reply(404, "[]"), "data recieved", 0 }, // the status is not looked at
        { ScriptedHttp::ok(programmesJson({ { now, now + 60 } })), "data recieved", 1 },
        { ScriptedHttp::reply(500, "<html>Error</html>"), "noData", std::nullopt },
        { ScriptedHttp::ok(R"([{"startTime":"x","endTime":1},{"startTime":1,"endTime":2,"name":7}])"), "data recieved", 1 },
        { ScriptedHttp::refused(), "noData", std::nullopt },
        { ScriptedHttp::ok(R"({"startTime":1})"), "noData", std::nullopt },
    };
    for (const Case& c : cases) {
        http().clearRules();
        http().when("/EPG/Programs/getRange", c.answer);
        std::vector<std::pair<std::string, int>> answers;
        api->getChannelData([&](std::string_view result, int day) { answers.push_back({ std::string(result), day }); }, 0, "tvp1");
        t.advance(1);
        // Exactly one callback per request, on success and on failure alike.
        ASSERT_EQ(answers.size(), 1u) << c.answer.body;
        EXPECT_EQ(answers[0].first, c.outcome) << c.answer.body;
        EXPECT_EQ(answers[0].second, 0);
        auto entry = bucket.find("tvp1");
        EXPECT_EQ(entry != bucket.end(), c.programmes.has_value()) << c.answer.body;
        if (entry != bucket.end() && c.programmes) {
            EXPECT_EQ(entry->second.size(), *c.programmes) << c.answer.body;
        }
    }
    EXPECT_TRUE(alerts().empty());

    http().when("/EPG/Programs/getRange", ScriptedHttp::ok(programmesJson({ { now, now + 60 } })));
    api->getChannelData({}, 0, "tvp1");
    t.advance(1);
    const kalvo::Programme& programme = bucket.at("tvp1").at(0);
    EXPECT_EQ(programme.name, "P1");
    EXPECT_EQ(programme.episodeNum, "1.12");
    // Fields the reply leaves out stay empty, while the unknown "extra" field does no harm.
    EXPECT_FALSE(programme.description);
    EXPECT_FALSE(programme.exist);
    EXPECT_EQ(Helper::strsplit(".", *programme.episodeNum), (std::vector<std::string> { "1", "12" }));
}

TEST_F(ProgrammesTest, AuditionIndexIsTheProgrammeRunningAtTheDaysReferenceTime)
{
    reset();
    setLocalTime(2026, 1, 15, 20, 0);
    const std::time_t tomorrow8pm = localMoment(2026, 1, 16, 20, 0);
    // Four programmes for tomorrow: 18:00 to 19:00, 19:00 to 20:00, 20:00 to 20:30 and 20:30 to
    // 21:00.
    http().when("/EPG/Programs/getRange",
        ScriptedHttp::ok(programmesJson({ { tomorrow8pm - 7200, tomorrow8pm - 3600 }, { tomorrow8pm - 3600, tomorrow8pm }, { tomorrow8pm, tomorrow8pm + 1800 }, { tomorrow8pm + 1800, tomorrow8pm + 3600 } })));
    api->getChannelData({}, 1, "tvp1");
    t.advance(1);
    // Indexes count from 1. At 20:00 the second programme has just ended and the third has just
    // begun, so a start belongs to its programme and an end does not.
    EXPECT_EQ(api->getAuditionIndex(1, "tvp1"), 3);
    // With nothing to search, be it an unknown channel or a day without a bucket, the answer is 1,
    // the first programme.
    EXPECT_EQ(api->getAuditionIndex(1, "other"), 1);
    EXPECT_EQ(api->getAuditionIndex(9, "tvp1"), 1);
    // Day 1 is counted from the new clock, so the reference time is now 22:00 on the 17th. No
    // programme matches and the answer falls back to 1.
    setLocalTime(2026, 1, 16, 22, 0); // after the last programme of that list
    EXPECT_EQ(api->getAuditionIndex(1, "tvp1"), 1);
}

TEST_F(ProgrammesTest, AResetForgetsTheQueueAndEmptiesTheData)
{
    reset();
    channels(10);
    http().when("/EPG/Programs/getRange", ScriptedHttp::ok("[]", 100));
    http().when("/RemoteControl/Volume/get", ScriptedHttp::ok("{}", 500));
    std::vector<std::string> answers;
    int volumeAnswers = 0;
    // The handler must not find old data during the reset, since a screen may redraw from the
    // store as soon as it is told.
    api->getChannelData([&](std::string_view result, int) {
        // Told once the reset is done: the store is empty by then.
        EXPECT_TRUE(api->returnChannelsList().empty() || result == "data recieved");
        answers.emplace_back(result);
    },
        0);
    api->volumeRequest("get", [&](const engine::HttpReply&, const kalvo::Value&) { ++volumeAnswers; });
    // Replies take 100 ms: ch1 is answered at 100, ch2 goes out then and would be answered at 200.
    // The volume reply is due at 500.
    t.advance(150); // the first is answered, the second in flight
    // Puts a list in another day, so the check below proves that the reset empties every day's
    // bucket it keeps, not just the one being loaded.
    api->returnChannelsData()[1]["tvp1"] = { kalvo::Programme {} };
    api->appDataReset();
    // Long enough for the volume reply and the five outstanding programme replies to arrive if any
    // had survived the reset.
    t.advance(1000);

    // The first was answered; the one in flight and the four waiting (of the six prefetched)
    // hear "noData" from the reset, once each.
    EXPECT_EQ(answers, (std::vector<std::string> { "data recieved", "noData", "noData", "noData", "noData", "noData" }));
    EXPECT_EQ(volumeAnswers, 0);
    EXPECT_EQ(http().sentTo("/EPG/Programs/getRange").size(), 2u);
    EXPECT_TRUE(http().pending().empty());
    EXPECT_TRUE(api->programmeQueue().isIdle());
    EXPECT_TRUE(api->returnChannelsList().empty());
    EXPECT_TRUE(api->returnChannelsData().at(1).empty());

    // The prefetch starts over from the first channel.
    channels(10);
    api->getChannelData({}, 0);
    t.advance(1);
    // Only 1 ms has passed and a reply takes 100, so the first request of the new prefetch is the
    // newest in the log.
    EXPECT_EQ(requestedChannels().back(), "ch1");
}

TEST_F(ProgrammesTest, TheNextDayMarkIsTheComingLocalMidnight)
{
    Helper& helper = api->helper();
    setLocalTime(2026, 3, 28, 23, 50);
    // Set at 23:50 on the 28th, the mark is 00:00 on the 29th: not yet reached at 23:59, passed at
    // 00:01.
    helper.setNextDay();
    setLocalTime(2026, 3, 28, 23, 59);
    EXPECT_FALSE(helper.nextDayCheck());
    setLocalTime(2026, 3, 29, 0, 1);
    EXPECT_TRUE(helper.nextDayCheck());
}

TEST(Strsplit, KeepsEmptyPiecesAndRefusesAnEmptyDelimiter)
{
    EXPECT_EQ(Helper::strsplit(".", "1.12"), (std::vector<std::string> { "1", "12" }));
    // There is always one piece more than there are delimiters: four dots give five pieces, with
    // empty ones at both ends and between neighbouring dots.
    EXPECT_EQ(Helper::strsplit(".", ".a..b."), (std::vector<std::string> { "", "a", "", "b", "" }));
    EXPECT_EQ(Helper::strsplit(".", "x"), (std::vector<std::string> { "x" }));
    EXPECT_EQ(Helper::strsplit("::", "a::b"), (std::vector<std::string> { "a", "b" }));
    EXPECT_THROW(Helper::strsplit("", "a"), std::invalid_argument);
}

TEST(ProgrammeQueue, AHandlerMayQueueAndResetWithoutBreakingTheOrder)
{
    engine::TestEngine t;
    auto& http = t.http();
    http.when("/", ScriptedHttp::ok("", 10));
    kalvo::ProgrammeQueue queue(http);
    std::vector<std::string> order;
    auto request = [](const std::string& name) { return engine::HttpRequest { .url = "http://box/" + name }; };
    queue.queueRequest(request("a"), [&](const engine::HttpReply&) {
        order.push_back("a");
        // "c" is queued behind "b", which is already waiting. The reset inside the handler of "b"
        // then drops it, so it never runs.
        queue.queueRequest(request("c"), [&](const engine::HttpReply&) { order.push_back("c"); });
    });
    queue.queueRequest(request("b"), [&](const engine::HttpReply&) {
        order.push_back("b");
        // The queue is reset from within the handler it is running. It must come out of this able
        // to take "d" and send it.
        queue.reset();
        queue.queueRequest(request("d"), [&](const engine::HttpReply&) { order.push_back("d"); });
    });
    t.advance(100);
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "d" }));
    EXPECT_TRUE(queue.isIdle());
    for (size_t i = 1; i < http.sent().size(); ++i)
        EXPECT_GE(http.sent()[i].sentAt, http.sent()[i - 1].answeredAt);
}

TEST(ProgrammeQueue, ARequestPlacedFirstGoesAheadOfTheWaitingNewestFirstButNotOfTheOneInFlight)
{
    engine::TestEngine t;
    auto& http = t.http();
    http.when("/", ScriptedHttp::ok("", 10));
    kalvo::ProgrammeQueue queue(http);
    std::vector<std::string> order;
    auto queueOne = [&](const std::string& name, kalvo::ProgrammeQueue::Place place) {
        // The name is captured by copy because the handler runs after queueOne has returned.
        queue.queueRequest(engine::HttpRequest { .url = "http://box/" + name }, [&, name](const engine::HttpReply&) { order.push_back(name); }, place);
    };
    using Place = kalvo::ProgrammeQueue::Place;
    for (const char* name : { "a", "b", "c" })
        queueOne(name, Place::last);
    // "a" went out as soon as it was queued, so it keeps its turn. "first1" goes ahead of "b",
    // then "first2" goes ahead of "first1".
    queueOne("first1", Place::first);
    queueOne("first2", Place::first);
    t.advance(100);
    EXPECT_EQ(order, (std::vector<std::string> { "a", "first2", "first1", "b", "c" }));
    for (size_t i = 1; i < http.sent().size(); ++i)
        EXPECT_GE(http.sent()[i].sentAt, http.sent()[i - 1].answeredAt);
}

TEST(ProgrammeQueue, AResetHandsBackWhatTheDroppedRequestsAskedToBeToldOnlyThem)
{
    engine::TestEngine t;
    t.http().when("/", ScriptedHttp::ok("", 10));
    kalvo::ProgrammeQueue queue(t.http());
    std::vector<std::string> told;
    for (const char* name : { "done", "flying", "waiting" }) {
        queue.queueRequest(engine::HttpRequest { .url = std::string("http://box/") + name }, [&, name](const engine::HttpReply&) { told.push_back(std::string(name) + " answered"); },
            kalvo::ProgrammeQueue::Place::last, [&, name] { told.push_back(std::string(name) + " dropped"); });
    }
    t.advance(15); // "done" answered, "flying" on its way
    // reset() returns the callbacks of dropped requests instead of running them, and the caller
    // has to run them. This lets the caller finish its own clean-up first, so that a callback sees
    // the final state.
    auto dropped = queue.reset();
    EXPECT_EQ(told, std::vector<std::string> { "done answered" }); // nothing told from inside reset()
    for (auto& onDropped : dropped)
        onDropped();
    // Gives the reply to "flying" time to arrive. A dropped request must not be reported as
    // answered as well.
    t.advance(100);
    EXPECT_EQ(told, (std::vector<std::string> { "done answered", "flying dropped", "waiting dropped" }));
}

namespace {

// One programme whose description is `bytes` long.
std::string bigDay(size_t bytes)
{
    // json::array keeps the result a list. A plain braced list of key and value pairs would be
    // turned into an object.
    return nlohmann::json::array({ { { "startTime", 1 }, { "endTime", 2 }, { "name", "Ż" }, { "description", std::string(bytes, 'x') } } }).dump();
}

}

TEST_F(ProgrammesTest, TheStoreStaysWithin64MiBByDroppingTheListsUsedLongestAgo)
{
    reset();
    http().when("/EPG/Programs/getRange", ScriptedHttp::ok(bigDay(3u << 20)));
    // 40 channels of 3 MiB days, one every 5 s; the first one is read (shown) all along.
    for (int i = 1; i <= 40; ++i) {
        api->getChannelData({}, 0, "ch" + std::to_string(i));
        t.advance(5000);
        // Reading a list counts as using it, so ch1 is renewed in every round while ch2 soon
        // becomes the oldest.
        EXPECT_NE(api->programmes(0, "ch1"), nullptr) << i;
        EXPECT_LE(api->storedProgrammeBytes(), size_t(64) << 20) << i;
    }
    const auto& bucket = api->returnChannelsData().at(0);
    EXPECT_LE(bucket.size(), 21u); // 21 x 3 MiB = 63 MiB
    // A 22nd list would make 66 MiB, over the limit. The lower bound shows that no more is dropped
    // than needed, and leaves room for a list to weigh a little more than its description.
    EXPECT_GE(bucket.size(), 20u);
    EXPECT_TRUE(bucket.contains("ch40"));
    EXPECT_TRUE(bucket.contains("ch1"));
    EXPECT_FALSE(bucket.contains("ch2"));
    // A data reset and a no-data reply take their lists out of the count.
    http().when("channelId=ch40&", ScriptedHttp::refused());
    api->getChannelData({}, 0, "ch40");
    t.advance(1);
    const size_t less = api->storedProgrammeBytes();
    // ch40's old list is gone after the refusal, so there must be room for at least another 3 MiB
    // below the limit.
    EXPECT_LT(less + (3u << 20), size_t(64) << 20);
    api->appDataReset();
    EXPECT_EQ(api->storedProgrammeBytes(), 0u);
}

TEST_F(ProgrammesTest, ListsInUseStayEvenPastTheBudget)
{
    reset();
    // The budget holds two of the 2 MiB lists, so a third already goes over it.
    api->setProgrammeBudget(5u << 20);
    http().when("/EPG/Programs/getRange", ScriptedHttp::ok(bigDay(2u << 20)));
    for (int i = 1; i <= 4; ++i)
        api->getChannelData({}, 0, "ch" + std::to_string(i));
    t.advance(1900); // all four came within 2 s: none is dropped
    EXPECT_EQ(api->returnChannelsData().at(0).size(), 4u);
    // Without these reads the four lists would be 2.9 s old when ch5 arrives, and no longer
    // protected.
    for (int i = 1; i <= 4; ++i)
        api->programmes(0, "ch" + std::to_string(i)); // a screen reads them 1.9 s on
    t.advance(1000);
    api->getChannelData({}, 0, "ch5");
    t.advance(1);
    // ch1 to ch4 were read 1 s ago: in use. The 2 MiB lists stand at 10 MiB for now.
    EXPECT_EQ(api->returnChannelsData().at(0).size(), 5u);
    // By now ch1 to ch3 were last read 3 s ago and ch5 arrived 2 s ago, so all four may go once
    // ch6 needs the room.
    t.advance(2000);
    api->programmes(0, "ch4");
    api->getChannelData({}, 0, "ch6");
    t.advance(1);
    // Now only ch4 (just read) and ch6 (just come) are in use: 4 MiB.
    EXPECT_EQ(api->returnChannelsData().at(0).size(), 2u);
    EXPECT_NE(api->programmes(0, "ch4"), nullptr);
    EXPECT_NE(api->programmes(0, "ch6"), nullptr);
}
