/*
 * Drives the programme popup through touches, the back key and a hand-moved clock, with the box's
 * programme, reminder and timer answers scripted. The popup has two pages, one programme and a
 * channel's day, and the same header spot leads from the first to the second and from there out.
 * Tests set their HTTP rules before the step that sends the request, often replacing a fixture
 * rule, then advance the clock and read stage texts, button sequences, alerts and sent requests.
 * Several checks depend on the exact time at which an answer, a hold or a time-out falls due.
 */
#include "Fixture.h"

#include "app/libs/api/replies.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/popups/audition.h"
#include "support/HostilePictures.h"

#include <filesystem>
#include <fstream>

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

constexpr int64_t T = Details::now; // 13:00 in Warsaw

// One channel's day around 13:00: an ended programme, one on air, one starting in 15 minutes
// and the last one, starting in 20.
std::string day()
{
    // Times are in seconds. Tests name a programme by its place counted from 1, so index 4 is
    // "Film", from T + 1200 (13:20) to T + 3600 (14:00).
    Value list = Value::array({
        { { "startTime", T - 3600 }, { "endTime", T - 1800 }, { "name", "Wiadomości" } },
        { { "startTime", T - 1800 }, { "endTime", T + 900 }, { "name", "Teleexpress" }, { "subcategory", "Informacje" } },
        { { "startTime", T + 900 }, { "endTime", T + 1200 }, { "name", "Pogoda" } },
        { { "startTime", T + 1200 }, { "endTime", T + 3600 }, { "name", "Film" }, { "subcategory", "Komedia" }, { "episodeNum", "1.12" }, { "description", "O czymś." } },
    });
    return list.dump();
}

// Shared set-up: the day above for the programmes, empty reminder and timer lists, and no logo to
// download. Tests override single rules to bring in errors, delays or silence.
struct AuditionTest : ::testing::Test {
    Details app;
    // Gets one entry per call of the popup's callback, so its size tells how often a popup has
    // closed.
    std::vector<int> closed;

    AuditionTest()
    {
        app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day()));
        app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("[]"));
        app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("[]"));
        app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
    }

    // Opens the popup and lets a second pass, enough for the page to be built and quick answers to
    // arrive. A test that has to look earlier must open the popup itself. The index counts from 1
    // and is left out for the channel page.
    void open(std::optional<int> index, const char* screen = popups::auditionScreen::audition, int whatDay = 0)
    {
        popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = index, .whatDay = whatDay, .channelName = "TVP 1", .whatScreen = screen };
        app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info), .callback = [this](const std::optional<Value>&) { closed.push_back(1); } });
        app.advance(1000);
    }
    // What the back key does: the top popup's closeScene.
    void back() { app.director().firePopup(hook::closeScene); }
    // The sequence name carries the button's state: "_0" not possible, "_1" possible, "_2" set. A
    // missing button gives "none" instead of a null access.
    std::string state(const char* kind)
    {
        engine::Sprite* sprite = app.button(kind);
        return sprite ? sprite->sequence() : "none";
    }
};

}

TEST_F(AuditionTest, ReminderAndRecordingStatesAroundStartAndEnd)
{
    // The two buttons have different limits. Recording stays possible while a programme runs, as
    // for the one from T - 1800 to T + 900; a reminder needs more than 15 minutes of lead, so a
    // start at T + 900 is too near and one at T + 1200 is not.
    struct Case {
        int index;
        const char* rec;
        const char* remind;
    } cases[] = {
        { 1, "rec_0", "remind_0" }, // ended
        { 2, "rec_1", "remind_0" }, // on air
        { 3, "rec_1", "remind_0" }, // starts in 15 minutes
        { 4, "rec_1", "remind_1" }, // starts in 20 minutes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        open(c.index);
        EXPECT_EQ(state("rec"), c.rec);
        EXPECT_EQ(state("remind"), c.remind);
        back();
        app.advance(1000);
        // A popup left open would put a second set of buttons on the stage and spoil the next
        // round's lookups.
        ASSERT_EQ(app.director().popupCount(), 0);
    }
    EXPECT_EQ(closed.size(), 4u);
}

TEST_F(AuditionTest, AHeaderLogoThatIsNoPictureShowsTheChannelIdAsAFailedOneDoes)
{
    for (const bool cached : { true, false }) {
        SCOPED_TRACE(cached ? "cached" : "downloaded");
        const auto logo = app.engine().files().path(Api::channelLogoFile("tvp1"), engine::BaseDir::temporary);
        // The second round must not find the file the first one wrote, or the download would never
        // be tried.
        std::filesystem::remove(logo);
        if (cached)
            std::ofstream(logo, std::ios::binary) << testsupport::pngOfZeros(20000, 20000);
        else
            app.http().when("/xmltv/logo/", ScriptedHttp::ok(testsupport::gifDeclaring(65535, 65535)));
        open(2);
        EXPECT_TRUE(app.shows("tvp1"));
        std::vector<engine::Image*> missing;
        Details::collect<engine::Image>(app.t->stage(), missing, [](engine::Image& image) { return image.picture().missing(); });
        // As well as the id being shown, no image with a missing picture may remain on the stage.
        EXPECT_TRUE(missing.empty());
        back();
        app.advance(1000);
    }
}

TEST_F(AuditionTest, ProgrammePageShowsTheNextProgrammeExceptAfterTheLast)
{
    open(3);
    EXPECT_TRUE(app.shows("Pogoda"));
    // The next programme is the one at index 4, and T + 1200 s is 13:20.
    EXPECT_TRUE(app.shows("Następny program o godzienie 13:20 - Film"));
    EXPECT_TRUE(app.shows("brak danych 13:15 - 13:20")); // no day probed yet: no label
    EXPECT_TRUE(app.shows("powrót"));
    back();
    app.advance(1000);

    open(4);
    // The episode number "1.12" is shown by its second part, 12.
    EXPECT_TRUE(app.shows("Komedia, odcinek 12"));
    EXPECT_TRUE(app.shows("O czymś."));
    EXPECT_FALSE(app.showsPart("Następny program o godzienie"));
}

TEST_F(AuditionTest, SetReminderShowsSetAndATapDeletesIt)
{
    // The reminder's endTime is in milliseconds and equals the start of the programme, not its
    // end: Film starts at T + 1200 s, hence (T + 1200) * 1000. Together with the name this marks
    // Film as having its reminder set.
    const Value set = Value::array({ { { "id", 7 }, { "name", "Film" }, { "endTime", (T + 1200) * 1000 } } });
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok(set.dump()));
    open(4);
    ASSERT_EQ(state("remind"), "remind_2");

    // The 50 ms delay leaves time to see the button dimmed before the answer comes.
    app.http().when("/EPG/Reminders/delete", ScriptedHttp::ok("", 50));
    app.tapOn(*app.button("remind"));
    EXPECT_EQ(app.button("remind")->alpha, 0.5);
    app.advance(10);
    // Changed 10 ms after the tap, with the delete still unanswered: a list fetched from here on
    // holds no reminder, as on a box that has carried the delete out.
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("[]"));
    app.advance(100);
    auto deletes = app.http().sentTo("/EPG/Reminders/delete?reminderId=7");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(state("remind"), "remind_1");
    // Full alpha shows that the toggle is over and the button may be touched again.
    EXPECT_EQ(app.button("remind")->alpha, 1);
    const auto& events = app.t->analytics().events;
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find("Action: Remind_Removed"), std::string::npos);
}

TEST_F(AuditionTest, AnAddTheBoxRefusesIsToldAndLeavesTheButtonPossible)
{
    app.http().when("/EPG/Timers/recordEvent", ScriptedHttp::reply(409, "{\"status\":\"conflict\"}"));
    open(4);
    ASSERT_EQ(state("rec"), "rec_1");
    app.tapOn(*app.button("rec"));
    app.advance(100);
    // The box gets the programme's start in seconds, here T + 1200, to tell which one to record.
    ASSERT_EQ(app.sentCount("/EPG/Timers/recordEvent?channelId=tvp1&time=" + std::to_string(T + 1200) + "&ignoreConflict=0"), 1u);
    EXPECT_EQ(state("rec"), "rec_1");
    EXPECT_EQ(app.button("rec")->alpha, 1);
    const auto alerts = app.t->native().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Kalvo Player Pilot");
    EXPECT_EQ(alerts[0].message, "Kalvo Player odrzucił nagranie.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    // The alert is dismissed before the second tap.
    app.t->native().pressAlertButton(1);
    app.advance(100);
    // It reacts again: a second tap tries again.
    app.tapOn(*app.button("rec"));
    app.advance(100);
    // The count includes the refused first request.
    EXPECT_EQ(app.sentCount("/EPG/Timers/recordEvent"), 2u);
}

TEST_F(AuditionTest, ErrorListsLeaveButtonsWithoutReacting)
{
    // A new button stays in state 1 without reacting.
    app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("{\"Error\":\"busy\"}"));
    // The timer list is already an error when the popup opens, so the recording button never
    // learns its state.
    open(4);
    EXPECT_EQ(state("rec"), "rec_1");
    app.tapOn(*app.button("rec"));
    app.advance(100);
    EXPECT_EQ(app.sentCount("/EPG/Timers/recordEvent"), 0u);
    EXPECT_EQ(app.button("rec")->alpha, 1);

    // A toggled button stays dimmed and without reacting.
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("Error: no service"));
    // This button did learn its state, from the fixture's empty list at opening. The error text
    // meets the list read that the tap makes, and the toggle ends there without sending
    // remindEvent.
    app.tapOn(*app.button("remind"));
    app.advance(100);
    EXPECT_EQ(app.sentCount("/EPG/Reminders/remindEvent"), 0u);
    EXPECT_EQ(state("remind"), "remind_1");
    EXPECT_EQ(app.button("remind")->alpha, 0.5);
}

TEST_F(AuditionTest, BackBuildsTheChannelPageAndCloseCloses)
{
    open(4);
    // The same spot in the header is "powrót" on the programme page and "zamknij" on the channel
    // page, so the first tap changes the page and the second closes the popup.
    app.tap(40, 26); // "powrót"
    app.advance(1000);
    EXPECT_TRUE(app.shows("zamknij"));
    EXPECT_TRUE(app.shows("Teleexpress"));
    EXPECT_TRUE(app.shows("Informacje"));
    // The start of "Pogoda", T + 900 s.
    EXPECT_TRUE(app.shows("13:15"));
    app.tap(40, 26); // "zamknij"
    app.advance(1000);
    EXPECT_EQ(app.director().popupCount(), 0);
    // Going from page to page does not call the callback; closing does, once.
    EXPECT_EQ(closed.size(), 1u);
}

TEST_F(AuditionTest, RowsTapHoldAndScroll)
{
    open(std::nullopt, popups::auditionScreen::channel);
    // Rows begin below the 120 units of the header and follow each other every 51 units. The
    // middle of the fourth is 120 + 3 * 51 + 25 = 298.
    const double header = 120;
    // A tap on the fourth row opens its programme.
    app.tap(200, header + 3 * 51 + 25);
    app.advance(1000);
    // "O czymś." belongs to the last programme, which has no next one to announce.
    EXPECT_TRUE(app.shows("Następny program o godzienie") == false && app.shows("O czymś."));
    app.tap(40, 26);
    app.advance(1000);

    // A hold of 500 ms opens the overlay on the row, whose buttons learn their state.
    const double y = header + 3 * 51 + 25;
    app.t.down(100, y);
    // One millisecond short of the hold time: no overlay yet.
    app.advance(499);
    EXPECT_EQ(app.button("rec"), nullptr);
    app.advance(100);
    app.t.up(100, y); // the finger lifts over the overlay: it stays
    app.advance(300);
    // Stops here if the overlay is gone, since the steps below need its buttons.
    ASSERT_NE(app.button("rec"), nullptr);
    EXPECT_EQ(state("remind"), "remind_1");
    // Its reminder button sets the reminder.
    app.tap(320 - 40, y);
    app.advance(100);
    EXPECT_EQ(app.sentCount("/EPG/Reminders/remindEvent"), 1u);

    // A vertical move of 17 before the hold scrolls instead: no overlay, no programme.
    app.tap(320 - 280, y); // the close area removes the overlay
    app.advance(300);
    EXPECT_EQ(app.button("rec"), nullptr);
    app.drag(100, y, 100, y - 17, 200);
    // Long enough for a hold to have fired if the move had not ended it.
    app.advance(600);
    EXPECT_EQ(app.button("rec"), nullptr);
    EXPECT_TRUE(app.shows("zamknij"));
}

TEST_F(AuditionTest, WhatThePopupStartedEndsWhenItLeavesThePageOrCloses)
{
    // Without an answer the fetch stays open until something cancels it.
    app.http().when("/EPG/Timers/getList", ScriptedHttp::silence());
    open(4);
    ASSERT_EQ(app.http().sentTo("/EPG/Timers/getList").size(), 1u);
    app.tap(40, 26); // "powrót": the list fetch is cancelled
    app.advance(1000);
    EXPECT_TRUE(app.http().sentTo("/EPG/Timers/getList").front()->cancelled);

    // Opens the fourth programme from the channel page, which fetches the timer list a second
    // time.
    app.tap(200, 120 + 3 * 51 + 25);
    app.advance(1000);
    ASSERT_EQ(app.http().sentTo("/EPG/Timers/getList").size(), 2u);
    // Unlike the header's "powrót", the back key closes the popup straight from the programme
    // page.
    back();
    app.advance(1000);
    EXPECT_EQ(app.director().popupCount(), 0);
    EXPECT_TRUE(app.http().sentTo("/EPG/Timers/getList").back()->cancelled);
    // Covers the other requests too: none may outlive the popup.
    EXPECT_TRUE(app.http().pending().empty());
}

TEST_F(AuditionTest, AReplyAfterCloseReachesNothing)
{
    // The lists need 2000 ms and open() lets 1000 pass, so both are still on their way when the
    // popup closes. The 5000 ms below run well past the moment they would have arrived.
    app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("[]", 2000));
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("[]", 2000));
    open(4);
    back();
    app.advance(5000);
    EXPECT_EQ(app.director().popupCount(), 0);
    EXPECT_EQ(app.sentCount("/EPG/Timers/recordEvent"), 0u);
}

TEST_F(AuditionTest, ADataResetWhileOpen)
{
    // The download the popup waits for is dropped by the reset: the popup goes on without data.
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::silence());
    open(4);
    // Still waiting: the text for missing data may not appear before the download has ended.
    EXPECT_FALSE(app.shows("Brak informacji o audycji."));
    app.api().appDataReset();
    app.advance(1000);
    EXPECT_TRUE(app.shows("Brak informacji o audycji."));
    app.tap(40, 26); // "powrót" reacts
    app.advance(1000);
    // The channel page has its own, shorter text for missing data.
    EXPECT_TRUE(app.shows("Brak informacji"));

    // A reset while the channel page shows a day leaves the built page as it was, and a day
    // download the reset drops hides the activity indicator.
    back();
    app.advance(1000);
    // The download has to work again, so that the second reset meets a page already filled.
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day()));
    open(std::nullopt, popups::auditionScreen::channel);
    ASSERT_TRUE(app.shows("Teleexpress"));
    app.api().appDataReset();
    app.advance(1000);
    EXPECT_TRUE(app.shows("Teleexpress"));
    app.tap(40, 26);
    app.advance(1000);
    EXPECT_EQ(app.director().popupCount(), 0);
}

TEST_F(AuditionTest, TheDayButtonRebuildsTheChannelPageForTheChosenDay)
{
    app.http().when("channelId=tele5", ScriptedHttp::reply(200, "[]"));
    bool done = false;
    // The days have to be probed before the popup opens. Without that there is no day label, as
    // the "brak danych" of the programme page test above shows.
    app.api().getAvailableDays([&](bool) { done = true; });
    app.advance(100);
    ASSERT_TRUE(done);
    open(std::nullopt, popups::auditionScreen::channel);
    ASSERT_TRUE(app.shows("dzisiaj"));
    app.tap(320 - 55, 26);
    app.advance(1000);
    // The day picker is a popup of its own on top of this one.
    ASSERT_EQ(app.director().popupCount(), 2);
    // Tomorrow's entry: the sheet lists the days top to bottom from -6, today active.
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day(), 500));
    std::vector<engine::Text*> rows;
    Details::collect<engine::Text>(app.t->stage(), rows, [](engine::Text& text) { return text.text() == "16-01-2026"; });
    ASSERT_EQ(rows.size(), 1u);
    app.tapOn(*rows.front());
    // The answer takes 500 ms from its request, which leaves a moment to see the activity
    // indicator on before the next step sees it off.
    app.advance(700); // the sheet slides away, the picker fades out
    EXPECT_TRUE(app.t->native().activityIndicatorShown());
    app.advance(1000);
    EXPECT_FALSE(app.t->native().activityIndicatorShown());
    EXPECT_TRUE(app.shows("16-01-2026"));
    EXPECT_FALSE(app.shows("dzisiaj"));
    auto requests = app.http().sentTo("channelId=tvp1");
    // The last request asks for the chosen day from its midnight: T is 13:00, and 11 hours later
    // it is 00:00 on the 16th.
    EXPECT_NE(requests.back()->request.url.find("startTime=" + std::to_string(T + 11 * 3600)), std::string::npos);
}

namespace {

// Ten other channels queued before the popup opens, as a flung list leaves them.
void queueGuideDownloads(Details& app)
{
    for (int i = 1; i <= 10; ++i)
        app.api().getChannelData({}, 0, "k" + std::to_string(i));
}

}

// A box that answers every programme request in 300 ms, behind ten of the guide's downloads.
TEST_F(AuditionTest, UnderASlowBoxTheStoresListShowsAtOnceAndTheOwnRequestGoesFirst)
{
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day(), 300));
    // Written straight into the store for day 0, so the popup has a list before any request is
    // answered.
    app.api().returnChannelsData()[0]["tvp1"] = *replies::programmes(day());
    queueGuideDownloads(app);
    popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = 4, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::audition };
    // Opened by hand because open() would let a second pass, and the point here is what stands
    // there after 10 ms.
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info), .callback = [this](const std::optional<Value>&) { closed.push_back(1); } });
    app.advance(10);
    // No answer can have come in 10 ms when each takes 300, so this text comes from the store.
    EXPECT_TRUE(app.shows("Film"));
    EXPECT_TRUE(app.shows("powrót"));
    app.advance(700);
    app.tap(40, 26); // "powrót" while the guide's downloads still go on
    app.advance(400);
    EXPECT_TRUE(app.shows("Teleexpress"));
    app.tap(40, 26); // "zamknij"
    app.advance(400);
    EXPECT_EQ(closed.size(), 1u);
    // The popup's own download went out right after the one in flight.
    const auto sent = app.http().sentTo("/EPG/Programs/getRange");
    ASSERT_GE(sent.size(), 2u);
    // Entry 0 is the guide's download that was already running; the popup's own stands before the
    // other nine.
    EXPECT_NE(sent[1]->request.url.find("channelId=tvp1&"), std::string::npos);

    // Without the list in the store it waits 600 ms, not 3.3 s.
    app.api().returnChannelsData()[0].erase("tvp1");
    // Lets the first batch of downloads run out before a new one is queued.
    app.advance(5000);
    queueGuideDownloads(app);
    // The wait is at most 300 ms for the running download and 300 for its own. At the end of the
    // queue it would be 11 * 300 = 3300 ms, beyond the 1000 ms that open() allows.
    open(std::nullopt, popups::auditionScreen::channel);
    EXPECT_TRUE(app.shows("Teleexpress"));
}

// A box that never answers a programme request: the in-flight download and then the popup's
// own each run into the 30 s time-out.
TEST_F(AuditionTest, UnderASilentBoxTheHeaderWorksAndTheWaitEndsInNoData)
{
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::silence());
    queueGuideDownloads(app);
    open(4);
    // An open request is no missing data yet, so the page must not say so.
    EXPECT_FALSE(app.showsPart("Brak informacji"));
    app.tap(40, 26); // "zamknij", by touch: an iPhone has no back key
    app.advance(400);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_EQ(app.director().popupCount(), 0);

    open(4);
    app.advance(25000);
    EXPECT_FALSE(app.showsPart("Brak informacji"));
    // Two time-outs of 30 s in a row end within 60 s of this opening. The check before stands at
    // 26 s, this one brings the clock to 62 s.
    app.advance(36000);
    EXPECT_TRUE(app.shows("Brak informacji o audycji."));
    app.tap(40, 26); // "powrót"
    app.advance(400);
    EXPECT_TRUE(app.shows("Brak informacji"));
    app.tap(40, 26); // "zamknij"
    app.advance(400);
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(AuditionTest, AProgrammeTappedWhileTheChannelPageAddsItsRowsSlidesItOut)
{
    Value list = Value::array();
    // Programmes of ten minutes each from T - 3600: P1 starts at 12:00, P2 at 12:10, P3 at 12:20.
    for (int i = 0; i < 20; ++i)
        list.push_back({ { "startTime", T - 3600 + i * 600 }, { "endTime", T - 3000 + i * 600 }, { "name", "P" + std::to_string(i + 1) } });
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(list.dump()));
    popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::channel };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    // Stops while rows are still being added, so the tap below falls into the building of the
    // page.
    app.advance(650); // 13 of the 20 rows are there
    std::vector<ScrollView*> pages;
    Details::collect<ScrollView>(app.t->stage(), pages);
    // Both pages' scroll views exist before the tap; the first is the channel page, the second the
    // programme page.
    ASSERT_EQ(pages.size(), 2u);
    // The middle of the second row, P2.
    app.tap(200, 120 + 51 + 25);
    // 300 ms, in-out quadratic: half-way at 150 ms, all but 0.02 % at 299.
    app.advance(150);
    // Half of the 320 units the page has to travel.
    EXPECT_NEAR(pages[0]->x, -160, 8);
    app.advance(149);
    EXPECT_LT(pages[0]->x, -300);
    EXPECT_GT(pages[1]->x, 0);
    app.advance(1500);
    // Adding the remaining rows must not have pulled the page back or stopped it on its way.
    EXPECT_EQ(pages[0]->x, -320);
    EXPECT_EQ(pages[1]->x, 0);
    EXPECT_TRUE(app.shows("P2"));
    EXPECT_TRUE(app.shows("Następny program o godzienie 12:20 - P3"));
}

TEST_F(AuditionTest, ADayWithoutProgrammesSaysSoOnTheChannelPage)
{
    // An empty list is a valid answer and gets another text than a download that failed.
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok("[]"));
    open(std::nullopt, popups::auditionScreen::channel);
    EXPECT_TRUE(app.shows("Brak ramówki."));
}

TEST_F(AuditionTest, ARefusedOrUnansweredToggleIsToldInOneLine)
{
    struct Case {
        const char* button;
        const char* path;
        ScriptedHttp::Answer answer;
        bool mobile;
        const char* told; // nothing: only the Wi-Fi alert
        // The button's state once the failure has been told: still possible, so the user may try
        // again.
        const char* after;
    } cases[] = {
        { "remind", "/EPG/Reminders/remindEvent", ScriptedHttp::reply(409, "{}"), false, "Kalvo Player odrzucił przypomnienie.", "remind_1" },
        { "remind", "/EPG/Reminders/", ScriptedHttp::silence(), false, "Kalvo Player nie odpowiada.", "remind_1" },
        { "rec", "/EPG/Timers/recordEvent", ScriptedHttp::silence(), false, "Kalvo Player nie odpowiada.", "rec_1" },
        { "rec", "/EPG/Timers/recordEvent", ScriptedHttp::refused(), true, nullptr, "rec_1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        open(4);
        ASSERT_EQ(state(c.button), std::string(c.button) + "_1");
        // Set after open(), so that the button has learned its state from good lists before the
        // failure starts.
        app.http().when(c.path, c.answer);
        app.t.network().state = { .connected = true, .mobile = c.mobile };
        app.tapOn(*app.button(c.button));
        // One second short of the time-out. The refusals have been told by now; their alert is
        // looked at below with the others.
        app.advance(29000);
        if (c.answer.kind == ScriptedHttp::Answer::Kind::silence) {
            // Until the request's 30 s time-out the button waits, dimmed.
            EXPECT_EQ(app.button(c.button)->alpha, 0.5);
            EXPECT_TRUE(app.t->native().alerts().empty());
        }
        // 32 s after the tap, past the 30 s time-out.
        app.advance(3000);
        const auto alerts = app.t->native().alerts();
        // One alert per failed toggle, also when the phone is on mobile data: there the Wi-Fi text
        // takes the place of the other, not a line beside it.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, c.told ? c.told : "Brak aktywnego połączenia z siecią WiFi. Telefon musi być podłączony do tej samej sieci WiFi co Kalvo Player.");
        EXPECT_EQ(state(c.button), c.after);
        EXPECT_EQ(app.button(c.button)->alpha, 1);
        app.t->native().pressAlertButton(1);
        app.t.network().state = {};
        // Drops the failure rule, which would otherwise catch requests of the next round. The
        // fixture's four rules go with it and are set again below.
        app.http().clearRules();
        app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day()));
        app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("[]"));
        app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("[]"));
        app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
        // Makes the test's box the active one again, so that each round starts alike whatever the
        // failure did.
        app.context->saveData.stbActive = Details::box;
        app.api().setStbId(std::string(Details::box));
        back();
        app.advance(1000);
    }
}

// On a tablet (384 wide) the row overlay covers the whole row: the close area takes what the
// three buttons leave.
TEST(AuditionOnATablet, TheRowOverlaySpansTheRow)
{
    engine::DeviceInfo iPad = kalvo::testing::device(engine::PlatformKind::ios, "iPad");
    // 768 x 1024 pixels shown as 384 x 512 units: wider than the 320 the other tests lay their
    // taps out for.
    iPad.pixelWidth = 768;
    iPad.pixelHeight = 1024;
    Details app(iPad);
    app.t->display().setContentSize(384, 512);
    // This rule matches getRange as well; the test needs the next one to hold for the programmes,
    // or there would be no row to press.
    app.http().when("/EPG/", ScriptedHttp::ok("[]")); // the reminders and recordings
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day()));
    popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::channel };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    app.advance(1000);
    ASSERT_EQ(app.t->display().contentWidth(), 384);
    // The middle of the first row.
    const double y = 120 + 25;
    app.t.down(100, y);
    // Past the 500 ms of the hold.
    app.advance(600);
    app.t.up(100, y);
    app.advance(300);
    std::vector<engine::Rect*> black;
    // The close area has no name to find it by, so it is picked by its look: opaque black, 50 high
    // like a row, and visible.
    Details::collect<engine::Rect>(app.t->stage(), black, [](engine::Rect& rect) { return rect.fill.r == 0 && rect.fill.g == 0 && rect.fill.b == 0 && rect.fill.a == 1 && rect.height == 50 && rect.isShownInTree(); });
    ASSERT_EQ(black.size(), 1u);
    const auto bounds = black[0]->contentBounds();
    EXPECT_EQ(bounds.xMin, 0);
    // The three buttons of 80 units take 240 on the right, so the area ends at 384 - 240 = 144.
    // The recording button's left edge is the same: its centre at 184 less half of 80.
    EXPECT_EQ(bounds.xMax, 384 - 240); // up to the recording button's 80 units centred at W - 200
}
