/*
 * Drives the Box link against a scripted HTTP engine and a clock that moves only when a test
 * advances it, then checks the exact requests sent, when they left and what came back to the
 * caller. A test scripts the replies first, makes its calls, and advances the clock so that
 * replies and timers can run. Callbacks write into a local log that must outlive the requests.
 * Network state is set by hand, because a call that gets no reply leads to a Wi-Fi check, which
 * can raise an alert and clear the chosen box. The last test feeds bodies straight to the reply
 * parsers, without HTTP.
 */
#include "Fixture.h"

#include "app/libs/api/replies.h"

using namespace boxlink;
using engine::ScriptedHttp;

namespace {

struct CommandsTest : BoxLinkTest { };

// Compared as a whole list, so one extra or missing header fails a test. GET requests are expected
// to carry it too, though they have no body.
const std::vector<std::pair<std::string, std::string>> formHeader { { "Content-Type", "application/x-www-form-urlencoded" } };

}

TEST_F(CommandsTest, ChannelUpIsAPostOfTheSingleKeyWithTheFormHeaderAndNoBody)
{
    CommandLog log;
    http().when("sendKey", ScriptedHttp::ok("{}"));
    api->sendKey("channel_up", log.callback());
    t.advance(1);

    // An ASSERT, because the next line indexes the log and must not run on an empty one.
    ASSERT_EQ(http().sent().size(), 1u);
    const auto& request = http().sent()[0].request;
    EXPECT_EQ(request.method, engine::HttpMethod::post);
    EXPECT_EQ(request.url, "http://10.0.0.5/RemoteControl/KeyHandling/sendKey?key=channel_up");
    EXPECT_EQ(request.headers, formHeader);
    EXPECT_EQ(request.body, "");
    EXPECT_FALSE(request.timeoutMs.has_value());
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, 200);
    // A key has no extra value of its own to hand back, so the callback gets an empty string
    // rather than null.
    EXPECT_EQ(log.calls[0].extra, "");
}

TEST_F(CommandsTest, KeysTravelPercentEncodedSoTheQueryKeepsItsOneParameter)
{
    // Each pair is the key as given and the text expected after "key=". A bare "&" would start a
    // second parameter, and "ż" is two UTF-8 bytes, so it becomes two escapes.
    const std::pair<std::string, std::string> cases[] = {
        { "KEY_SPACE", "KEY_SPACE" },
        { "volume_up", "volume_up" },
        { "7", "7" },
        { "&", "%26" },
        { "a=b", "a%3Db" },
        { "ż", "%C5%BC" },
        { "+", "%2B" },
        { "", "" },
    };
    http().when("sendKey", ScriptedHttp::ok("{}"));
    for (const auto& [key, sent] : cases) {
        // Clearing the log keeps index 0 on the current key. The advance below lets its reply
        // arrive, since a key sent while another is awaited would be held back.
        http().clearLog();
        api->sendKey(key);
        t.advance(1);
        ASSERT_EQ(http().sent().size(), 1u);
        EXPECT_EQ(http().sent()[0].request.url, "http://10.0.0.5/RemoteControl/KeyHandling/sendKey?key=" + sent) << key;
    }
}

TEST_F(CommandsTest, RemindersAndRecordingsBuildTheirQueriesInOrderWithSafeValues)
{
    CommandLog log;
    http().when("/EPG/", ScriptedHttp::ok("[]"));
    // The last argument never reaches the URL; it comes back to the callback as the extra value.
    // The channel "Film+1&x" needs both "+" and "&" escaped, or the box would read another channel
    // and a stray parameter.
    api->reminderAdd(log.callback(), "Film+1&x", 1768478400, 0, 42);
    api->recAdd(log.callback(), "TVP 1", 1768478400, 0, "row");
    api->reminderGet(log.callback(), "a+b", "x");
    api->recGet(log.callback(), "a+b");
    api->reminderDelete(log.callback(), "17");
    api->recDelete(log.callback(), "t/9");
    t.advance(1);

    const std::vector<std::string> expected {
        "http://10.0.0.5/EPG/Reminders/remindEvent?channelId=Film%2B1%26x&time=1768478400&ignoreConflict=0",
        "http://10.0.0.5/EPG/Timers/recordEvent?channelId=TVP%201&time=1768478400&ignoreConflict=0",
        "http://10.0.0.5/EPG/Reminders/getList?channelId=a%2Bb",
        "http://10.0.0.5/EPG/Timers/getList?channelId=a%2Bb",
        "http://10.0.0.5/EPG/Reminders/delete?reminderId=17",
        "http://10.0.0.5/EPG/Timers/delete?timerId=t%2F9",
    };
    ASSERT_EQ(http().sent().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(http().sent()[i].request.method, engine::HttpMethod::get);
        EXPECT_EQ(http().sent()[i].request.url, expected[i]);
        EXPECT_EQ(http().sent()[i].request.headers, formHeader);
    }
    // The indexes below rely on the replies arriving in the order the requests were made.
    ASSERT_EQ(log.calls.size(), 6u);
    EXPECT_EQ(log.calls[0].extra, 42);
    EXPECT_EQ(log.calls[1].extra, "row");
    EXPECT_EQ(log.calls[2].extra, "x");
    // Deleting a reminder hands back null, while deleting a timer hands back its id unescaped:
    // "t/9", not the "t%2F9" of the URL.
    EXPECT_TRUE(log.calls[4].extra.is_null());
    EXPECT_EQ(log.calls[5].extra, "t/9"); // the timer id, as the caller gave it
}

TEST_F(CommandsTest, ACancelledRequestOrADroppedCallbackCallsNothing)
{
    CommandLog log;
    // The answers take 100 ms, so cancelling at 50 ms catches the first requests while they are in
    // flight.
    http().when("/", ScriptedHttp::ok("{}", 100));
    auto request = api->reminderGet(log.callback(), "tvp1");
    auto volume = api->volumeRequest("get", log.callback());
    auto zap = api->zapProgram(log.callback(), "12");
    auto state = api->getStbStatus([&](std::optional<bool>) { log.calls.push_back({}); });
    t.advance(50);
    request.cancel();
    volume.cancel();
    // The first digit is not due until 200 ms, so this cancel comes before either is sent. Both
    // digits of "12" still go out, at 200 and 400 ms, without a callback.
    zap.cancel();
    state.cancel();
    t.advance(1000);
    EXPECT_TRUE(log.calls.empty());
    // The keys still went out; only their answers were dropped.
    EXPECT_EQ(http().sentTo("sendKey").size(), 2u);
    EXPECT_TRUE(http().pending().empty());
}

TEST_F(CommandsTest, ZapSendsEachDigit200MsApartWhateverTheBoxAnswers)
{
    CommandLog log;
    // With no answer ever coming, the digits can only be paced by the clock.
    http().when("sendKey", ScriptedHttp::silence());
    api->zapProgram(log.callback(), int64_t { 105 });
    t.advance(1000);

    const auto& sent = http().sent();
    ASSERT_EQ(sent.size(), 3u);
    const char* digits[] = { "1", "0", "5" };
    for (size_t i = 0; i < 3; ++i) {
        // The first digit waits as well: for 105 the keys leave at 200, 400 and 600 ms, not from
        // 0.
        EXPECT_EQ(sent[i].sentAt, 200.0 * (i + 1));
        EXPECT_EQ(sent[i].request.url, std::string("http://10.0.0.5/RemoteControl/KeyHandling/sendKey?key=") + digits[i]);
    }

    http().clearLog();
    // An empty channel has no digits, so nothing is sent even after the time several digits would
    // take.
    api->zapProgram(log.callback(), "");
    t.advance(1000);
    EXPECT_TRUE(http().sent().empty());
}

namespace {

// Turns the log into text such as "K@0 a@40 ", each key with its send time in whole milliseconds
// and a trailing space. Every logged URL must contain "key=", since the key is taken from the four
// characters after its start.
std::string keysSent(ScriptedHttp& http)
{
    std::string keys;
    for (const auto& sent : http.sent())
        keys += sent.request.url.substr(sent.request.url.find("key=") + 4) + "@" + std::to_string(static_cast<int>(sent.sentAt)) + " ";
    return keys;
}

}

TEST_F(CommandsTest, KeysPressedQuicklyReachTheBoxInTheOrderPressed)
{
    CommandLog log;
    // The box takes 40 ms over each key; three typed at once (one turn of the loop).
    http().when("sendKey", ScriptedHttp::ok("{}", 40));
    for (const char* key : { "K", "a", "l" })
        api->sendKey(key, log.callback());
    // One millisecond before the first reply, "a" and "l" are still held. The reply at 40 ms both
    // calls back for "K" and releases "a", so the next key leaves at 80 ms.
    t.advance(39);
    EXPECT_EQ(keysSent(http()), "K@0 ");
    t.advance(1);
    EXPECT_EQ(keysSent(http()), "K@0 a@40 ");
    EXPECT_EQ(log.calls.size(), 1u);
    t.advance(40);
    EXPECT_EQ(keysSent(http()), "K@0 a@40 l@80 ");
    t.advance(40);
    EXPECT_EQ(log.calls.size(), 3u);
    // A key pressed with none awaited goes at once.
    api->sendKey("v", log.callback());
    // Checked without advancing the clock: with the queue empty, sendKey issues the request during
    // the call itself, at 120 ms.
    EXPECT_EQ(keysSent(http()), "K@0 a@40 l@80 v@120 ");
}

TEST_F(CommandsTest, AKeyWaitsForASlowBoxNoLongerThan100Ms)
{
    // Replies take 250 ms, so none arrives within this test and only the time limit can release a
    // key. The wait runs from the sending of the key before, which gives 0, 100 and 200 ms.
    http().when("sendKey", ScriptedHttp::ok("{}", 250));
    for (const char* key : { "1", "2", "3" })
        api->sendKey(key);
    t.advance(99);
    EXPECT_EQ(keysSent(http()), "1@0 ");
    t.advance(1);
    EXPECT_EQ(keysSent(http()), "1@0 2@100 ");
    t.advance(100);
    EXPECT_EQ(keysSent(http()), "1@0 2@100 3@200 ");
}

TEST_F(CommandsTest, AKeyThatGetsNoReplyDropsTheKeysWaitingBehindItAndChecksTheNetworkOnce)
{
    CommandLog log;
    // Mobile data makes the network check visible, because it raises an alert there; one alert
    // then means one check.
    t.network().state = { .connected = true, .mobile = true };
    // The refusal comes at 50 ms, before the 100 ms limit would release "2", so both later keys
    // are still waiting when they are dropped.
    http().when("sendKey", ScriptedHttp::refused(50));
    for (const char* key : { "1", "2", "3" })
        api->sendKey(key, log.callback());
    t.advance(1000);
    ASSERT_EQ(http().sent().size(), 1u);
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_TRUE(log.calls.empty());
    // Later keys go again as pressed.
    http().when("sendKey", ScriptedHttp::ok("{}"));
    // The newer rule for the same URL takes over from the refusal. The log was not cleared, so the
    // total of two is key "1" plus this one.
    api->sendKey("4", log.callback());
    t.advance(1);
    EXPECT_EQ(http().sent().size(), 2u);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(CommandsTest, AnErrorStatusReachesTheCallerAndNoReplyRunsTheWifiCheckInstead)
{
    CommandLog log;
    http().when("sendKey", ScriptedHttp::reply(500, "oops"));
    api->sendKey("ok", log.callback());
    t.advance(1);
    // A 500 is still a reply from the box, so it goes to the caller and no network check is
    // needed.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, 500);
    EXPECT_TRUE(alerts().empty());

    // On Wi-Fi a lost key shows nothing.
    http().when("sendKey", ScriptedHttp::refused());
    api->sendKey("ok", log.callback());
    t.advance(1);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(api->currentAddress(), box);

    // On mobile data it raises the alert and clears the chosen box.
    t.network().state = { .connected = true, .mobile = true };
    api->sendKey("ok", log.callback());
    t.advance(1);
    // Still the one call from the 500 above: a lost key never calls back, whether or not an alert
    // is shown.
    EXPECT_EQ(log.calls.size(), 1u);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Kalvo Player Pilot");
    EXPECT_EQ(alerts()[0].message, "Brak aktywnego połączenia z siecią WiFi. Telefon musi być podłączony do tej samej sieci WiFi co Kalvo Player.");
    EXPECT_EQ(alerts()[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(api->currentAddress(), "000.000.000.000");
    EXPECT_EQ(context->saveData.stbActive, "000.000.000.000");
    EXPECT_EQ(savedDocument()["stbActive"], "000.000.000.000");
    EXPECT_TRUE(api->helper().stbChanged());
}

// The user waits on these: without a reply they still call back, after the Wi-Fi check.
TEST_F(CommandsTest, RemindersAndRecordingsCallBackWithoutAReplyAfterTheWifiCheck)
{
    http().when("/EPG/", ScriptedHttp::refused());
    std::vector<bool> noReply;
    auto callback = [&](const engine::HttpReply& reply, const kalvo::Value&) { noReply.push_back(reply.isError); };
    api->reminderAdd(callback, "tvp1", 100, 0);
    api->reminderDelete(callback, "7");
    api->reminderGet(callback, "tvp1");
    api->recAdd(callback, "tvp1", 100, 0);
    api->recDelete(callback, "8");
    api->recGet(callback, "tvp1");
    t.advance(1);
    // Covers count and content together: six callbacks, one for each call, all marked as errors.
    EXPECT_EQ(noReply, std::vector<bool>(6, true));
    EXPECT_TRUE(alerts().empty()); // on Wi-Fi

    t.network().state = { .connected = true, .mobile = true };
    // The alert does not replace the callback here, unlike with keys: the seventh call still
    // arrives.
    api->recAdd(callback, "tvp1", 100, 0);
    t.advance(1);
    EXPECT_EQ(noReply.size(), 7u);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(CommandsTest, OnMobileDataTheAlertOnScreenLetsLaterChecksPass)
{
    t.network().state = { .connected = true, .mobile = true };
    EXPECT_FALSE(api->isOnWifi());
    t.advance(1000); // the latch plays no part on mobile data
    // The first alert is still open, so the check passes instead of stacking a second one.
    EXPECT_TRUE(api->isOnWifi());
    EXPECT_EQ(alerts().size(), 1u);

    t->native().pressAlertButton(1);
    // With the alert closed the check fails again and raises a new one. The count stays at one
    // because the closed alert has left the list.
    EXPECT_FALSE(api->isOnWifi());
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(CommandsTest, WithoutAConnectionTheLatchPassesChecksFor500MsThenAlertsStack)
{
    t.network().state = { .connected = false };
    EXPECT_FALSE(api->isOnWifi());
    // At 300 ms the latch still holds and the check passes. At 600 ms it has run out, so the check
    // fails and adds a second alert although the first is still open.
    t.advance(300);
    EXPECT_TRUE(api->isOnWifi());
    t.advance(300);
    EXPECT_FALSE(api->isOnWifi());
    EXPECT_EQ(alerts().size(), 2u);

    t.network().state = { .connected = true };
    EXPECT_TRUE(api->isOnWifi());
}

TEST_F(CommandsTest, StbStatusGivesStandbyWhenTheBodyIsJsonAndNothingOtherwise)
{
    // Keeps two outcomes apart: the callback not called at all, and called without a known standby
    // value.
    struct Case {
        std::string body;
        bool called;
        std::optional<bool> standby;
    };
    // JSON of any shape calls back, but only a boolean "standby" gives a value; the text "yes"
    // does not. The last body is well-formed JSON, yet its 100 nested arrays are refused like the
    // HTML and the empty body.
    const Case cases[] = {
        { R"({"standby":true})", true, true },
        { R"({"standby":false,"x":1})", true, false },
        { "{}", true, std::nullopt },
        { R"({"standby":"yes"})", true, std::nullopt },
        { "[1,2]", true, std::nullopt },
        { "<html>standby</html>", false, std::nullopt },
        { "", false, std::nullopt },
        { std::string(100, '[') + std::string(100, ']'), false, std::nullopt },
    };
    for (const Case& c : cases) {
        http().clearRules();
        http().when("/Main/State/get", ScriptedHttp::ok(c.body));
        bool called = false;
        std::optional<bool> standby;
        api->getStbStatus([&](std::optional<bool> value) {
            called = true;
            standby = value;
        });
        t.advance(1);
        EXPECT_EQ(called, c.called) << c.body;
        EXPECT_EQ(standby, c.standby) << c.body;
    }

    t.network().state = { .connected = true, .mobile = true };
    http().when("/Main/State/get", ScriptedHttp::refused());
    // Works without a callback too, and the refused request still runs the network check.
    api->getStbStatus();
    t.advance(1);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(CommandsTest, VolumeReadsAreRegisteredUnderANumberedKeyThatCancelScanCancels)
{
    CommandLog log;
    http().when("/RemoteControl/Volume/get", ScriptedHttp::ok(R"({"volume":35,"muted":false})"));
    api->volumeRequest("get", log.callback());
    t.advance(1);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(http().sent()[0].request.url, "http://10.0.0.5/RemoteControl/Volume/get");
    EXPECT_EQ(http().sent()[0].request.method, engine::HttpMethod::get);
    // The extra value is the key the request is registered under: "get" followed by a number from
    // 1 to 1000, so "get17" would give 17 below.
    const std::string key = log.calls[0].extra.get<std::string>();
    ASSERT_EQ(key.substr(0, 3), "get");
    const int n = std::stoi(key.substr(3));
    EXPECT_TRUE(n >= 1 && n <= 1000);
    auto volume = kalvo::replies::volume(log.calls[0].body);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->volume, 35);
    EXPECT_FALSE(volume->muted);

    http().when("/RemoteControl/Volume/get", ScriptedHttp::ok("{}", 500));
    api->volumeRequest("get", log.callback());
    // The answer needs 500 ms, so cancelScan at 100 ms finds the read in flight and the count of
    // calls stays at one.
    t.advance(100);
    api->cancelScan();
    t.advance(1000);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(CommandsTest, ChoosingTheBoxSavesItAndSetsTheChangedFlagOnlyForAnotherBox)
{
    auto& helper = api->helper();
    EXPECT_FALSE(helper.stbChanged());

    // Choosing the box already in use still writes the document, but leaves the changed flag down.
    api->setStbId(std::string(box));
    EXPECT_FALSE(helper.stbChanged());
    EXPECT_EQ(savedDocument()["stbActive"], box);

    api->setStbId(std::string("10.0.0.6:8080"));
    EXPECT_EQ(api->currentAddress(), "10.0.0.6:8080");
    EXPECT_EQ(context->saveData.stbActive, "10.0.0.6:8080");
    EXPECT_TRUE(helper.stbChanged());
    EXPECT_FALSE(helper.stbChanged()); // the question clears it

    // No address at all always counts as another box, even when none was chosen.
    api->setStbId();
    api->setStbId();
    EXPECT_EQ(api->currentAddress(), "000.000.000.000");
    EXPECT_TRUE(helper.stbChanged());

    api->sendKey("ok");
    // The no-box value names no host: its requests go nowhere.
    EXPECT_EQ(http().sent().back().request.url, "http://:0/RemoteControl/KeyHandling/sendKey?key=ok");
}

TEST_F(CommandsTest, DestroyingTheApiCancelsWhatItStarted)
{
    CommandLog log;
    http().when("/", ScriptedHttp::ok("{}", 100));
    api->sendKey("ok", log.callback());
    api->zapProgram(log.callback(), "12");
    api->getChannelsList([&](std::string_view) { log.calls.push_back({}); });
    // At this point the key's answer is in flight and the zap digits are not yet due, so
    // destruction must stop both requests and timers. The fixture's destructor resets the pointer
    // again, which does nothing once it is empty.
    api.reset();
    t.advance(2000);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(http().pending().empty());
}

TEST(Replies, BoxListsCountAnErrorBodyAsFailureAndSkipEntriesWithoutAnId)
{
    using namespace kalvo;
    // Three ways to fail: an object with "Error", a list whose entry is named "Error", and an
    // object where a list is expected.
    EXPECT_FALSE(replies::reminders(R"({"Error":"no"})"));
    EXPECT_FALSE(replies::timers(R"([{"id":1,"name":"Error"}])"));
    EXPECT_FALSE(replies::reminders(R"({"id":1})"));

    // A numeric id becomes text, the entry without an id is skipped, and a name that is not text
    // becomes empty, so three entries give two reminders.
    auto reminders = replies::reminders(R"([{"id":7,"name":"Film","endTime":1768478400000},{"name":"no id"},{"id":"r8","name":5}])");
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 2u);
    EXPECT_EQ((*reminders)[0].id, "7");
    EXPECT_EQ((*reminders)[0].endTime, 1768478400000);
    EXPECT_EQ((*reminders)[1].name, "");

    // A timer's name sits inside "config", and a time written with an exponent is read as the same
    // whole number of milliseconds.
    auto timers = replies::timers(R"([{"id":3,"startTime":1.7684784e12,"config":{"name":"Film"}}])");
    ASSERT_TRUE(timers);
    EXPECT_EQ((*timers)[0].name, "Film");
    EXPECT_EQ((*timers)[0].startTime, 1768478400000);

    // Volume must be a number within integer reach: "35" as text and 1e300 both fail, while 250 is
    // accepted and limited to 100.
    EXPECT_FALSE(replies::volume(R"({"volume":"35","muted":false})"));
    EXPECT_FALSE(replies::volume(R"({"volume":1e300,"muted":true})"));
    EXPECT_EQ(replies::volume(R"({"volume":250,"muted":true})")->volume, 100);
}
