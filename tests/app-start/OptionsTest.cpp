#include "StartFixture.h"

using namespace start;
using kalvo::Value;

namespace {

constexpr const char* boxA = "10.0.0.5";
constexpr const char* boxB = "10.0.0.6";

}

TEST_F(StartTest, AFirstStartWithNoBoxEndsInTheAddressPopupWithNoResults)
{
    openOptions(true);
    ASSERT_EQ(app.udp().sent.size(), 1u);
    EXPECT_NE(app.udp().sent[0].data.find("M-SEARCH * HTTP/1.1"), std::string::npos);
    EXPECT_TRUE(shows("skanowanie rozpoczęte"));
    EXPECT_EQ(saved().stbActive, "000.000.000.000");

    app.advance(11000);
    EXPECT_FALSE(shows("Wejdź kolejno:"));
    app.advance(1000);
    EXPECT_TRUE(shows("brak wyników"));
    EXPECT_EQ(app.director().popupCount(), 2);
    app.advance(600);
    EXPECT_TRUE(shows("Wejdź kolejno:"));
    ASSERT_NE(app.engine().native().keyboardFocus(), nullptr);
    EXPECT_EQ(app.engine().native().keyboardFocus()->text(), "192.168.0.0");
    EXPECT_TRUE(closes.empty());
}

TEST_F(StartTest, ASavedActiveBoxThatAnswersStaysActiveAndTheSearchClosesThePopup)
{
    knownBox(boxA, true);
    answers(boxA, 1000);
    openOptions(true);
    EXPECT_DOUBLE_EQ(rowAlpha(boxA), 0.5); // until its check answers
    EXPECT_FALSE(isBlue(boxA));
    EXPECT_TRUE(shows("Sprawdzanie"));
    EXPECT_EQ(saved().stbActive, "000.000.000.000"); // the first repaint found no drawn row
    app.advance(1000);
    EXPECT_DOUBLE_EQ(rowAlpha(boxA), 1);
    EXPECT_TRUE(isBlue(boxA));
    EXPECT_EQ(saved().stbActive, boxA);

    searchAnswer(boxA); // a known box: no new row
    app.advance(10410);
    EXPECT_TRUE(shows("skanowanie zakończone"));
    EXPECT_TRUE(closes.empty()); // the choice probes the active box first
    app.advance(1500);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0]); // closed by itself: nothing picked
    EXPECT_EQ(saved().stbActive, boxA);
    EXPECT_EQ(saved().stbList.size(), 1u);
    EXPECT_EQ(saved().stbList[0].isActive, true);
    EXPECT_EQ(saved().stbList[0].isInRange, true);
}

TEST_F(StartTest, WithTheActiveBoxSilentTheTopmostAnsweringBoxBecomesActive)
{
    knownBox(boxA, true);
    knownBox(boxB); // newest: on top
    silent(boxA);
    answers(boxB);
    openOptions(false);
    app.advance(200);
    EXPECT_FALSE(isBlue(boxB)); // not chosen before every shown box has answered
    app.advance(3000);
    EXPECT_TRUE(isBlue(boxB));
    EXPECT_FALSE(isBlue(boxA));
    EXPECT_DOUBLE_EQ(rowAlpha(boxA), 0.5);
    EXPECT_EQ(saved().stbActive, boxB);
    EXPECT_TRUE(closes.empty());
}

TEST_F(StartTest, TappingABoxThatAnswersPicksItAndADimmedOneIsProbedAgain)
{
    knownBox(boxA);
    knownBox(boxB);
    silent(boxA);
    answers(boxB);
    openOptions(false);
    app.advance(3500);
    EXPECT_EQ(saved().stbActive, boxB);

    // boxA (second row) now answers: a tap probes it again and the choice keeps the active box.
    app.http().clearRules();
    noBoxRefuses();
    answers(boxA);
    answers(boxB);
    app.tap(rowBodyX, boxRowY(2));
    app.advance(200);
    EXPECT_DOUBLE_EQ(rowAlpha(boxA), 1);
    EXPECT_TRUE(closes.empty());

    app.tap(rowBodyX, boxRowY(2));
    app.advance(1000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], Value(true));
    EXPECT_EQ(saved().stbActive, boxA);
}

TEST_F(StartTest, DeletingTheActiveBoxHandsTheChoiceToTheNextAnsweringBox)
{
    knownBox(boxA);
    knownBox(boxB, true);
    answers(boxA);
    answers(boxB);
    openOptions(false);
    app.advance(500);
    ASSERT_EQ(saved().stbActive, boxB);

    app.tap(rowMenuX, boxRowY(1));
    app.advance(500);
    ASSERT_TRUE(shows("Kasuj"));
    app.tap(160, 480 - 125); // the top row of the sheet
    app.advance(450);
    EXPECT_EQ(saved().stbActive, "000.000.000.000"); // the entry went, the row slides out
    app.advance(700);
    EXPECT_FALSE(shows(boxB));
    EXPECT_EQ(saved().stbActive, boxA);
    EXPECT_TRUE(isBlue(boxA));
    ASSERT_EQ(saved().stbList.size(), 1u);
    EXPECT_EQ(saved().stbList[0].ip, boxA);
}

TEST_F(StartTest, ARenameIsSavedAndACancelledOneChangesNothing)
{
    knownBox(boxA);
    answers(boxA);
    openOptions(false);
    app.advance(200);

    auto rename = [&](const std::function<void()>& finish) {
        app.tap(rowMenuX, boxRowY(1));
        app.advance(500);
        app.tap(160, 480 - 75); // "Edycja"
        app.advance(1200);
        finish();
        app.advance(1200);
    };
    rename([&] {
        ASSERT_TRUE(shows("Wprowadź nazwę tego urzdzenia:"));
        EXPECT_EQ(app.engine().native().keyboardFocus()->text(), boxA);
        app.engine().native().keyboardFocus()->setText("");
        app.type("Salon & Kuchnia");
        app.pressReturn();
    });
    EXPECT_TRUE(shows("Salon & Kuchnia"));
    EXPECT_EQ(saved().stbList[0].name, "Salon & Kuchnia");
    EXPECT_DOUBLE_EQ(rowAlpha("Salon & Kuchnia"), 1); // drawn again and probed again

    rename([&] {
        app.type("nie to");
        app.tap(40, 40); // the close key
    });
    EXPECT_TRUE(shows("Salon & Kuchnia"));
    EXPECT_EQ(saved().stbList[0].name, "Salon & Kuchnia");
    EXPECT_EQ(app.director().popupCount(), 1);
}

// Closed before any check has answered, the popup has chosen nothing and the box that was active
// stays so; once its check has found it silent, no box is active.
struct ClosingEarly {
    const char* name;
    bool silent;        // the box lets its check time out; else it answers after 2 s
    double closeAtMs;   // after the opening effect
    bool byKey;         // the back key, else a touch on the close key
    bool keepsTheBox;
};
void PrintTo(const ClosingEarly& c, std::ostream* out) { *out << c.name; }
struct ClosingEarlyTest : StartTest, ::testing::WithParamInterface<ClosingEarly> {};

TEST_P(ClosingEarlyTest, KeepsThePreviousActiveBoxUntilACheckHasAnswered)
{
    const ClosingEarly& c = GetParam();
    knownBox(boxA, true);
    if (c.silent)
        silent(boxA);
    else
        answers(boxA, 2000);
    openOptions(true);
    app.advance(c.closeAtMs);
    if (c.byKey)
        back();
    else
        app.tap(40, 20 + 20);
    app.advance(3000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0]);
    const std::string active = c.keepsTheBox ? boxA : "000.000.000.000";
    EXPECT_EQ(saved().stbActive, active);
    EXPECT_EQ(context().api->currentAddress(), active);
    EXPECT_EQ(app.director().customView("loader"), nullptr);
    EXPECT_EQ(app.director().customView("loader2"), nullptr);
    EXPECT_TRUE(app.http().pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Closes, ClosingEarlyTest,
    ::testing::Values(ClosingEarly { "BackKeyBeforeTheAnswer", false, 100, true, true }, ClosingEarly { "CloseKeyBeforeTheAnswer", false, 100, false, true },
        ClosingEarly { "CloseKeyAfterTheCheckTimedOut", true, 3100, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, TheSoundSwitchHoldsAcrossAReopeningAndSilencesTheClick)
{
    context().loadClickSound();
    openOptions(false);
    app.tap(rowBodyX, soundRowY);
    EXPECT_FALSE(saved().soundIsOn);
    EXPECT_DOUBLE_EQ(app.engine().sound().volume, 0);
    back();
    app.advance(1000);
    ASSERT_EQ(app.director().popupCount(), 0);

    openOptions(false);
    context().playSound();
    EXPECT_TRUE(app.engine().sound().played.empty());
    app.tap(rowBodyX, soundRowY);
    EXPECT_TRUE(saved().soundIsOn);
    EXPECT_DOUBLE_EQ(app.engine().sound().volume, 1);
}

// The hidden spot at the top centre stands below the iPhone's status bar (0 to 20), which would
// take the touches on it.
TEST_F(StartTest, TheBuildInformationSpotBelowTheStatusBarTellsTheBuild)
{
    openOptions(false);
    app.tap(160, 20 + 10);
    auto alerts = app.engine().native().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "App info");
    EXPECT_NE(alerts[0].message.find("appBuild: 16.01.2015, 16:27"), std::string::npos) << alerts[0].message;
}

TEST_F(StartTest, AnAddressIsAddedAsTypedAndAKnownOneIsRefused)
{
    openOptions(false);
    app.tap(160 + 84, 20 + 90); // the address button
    app.advance(1000);
    ASSERT_TRUE(shows("Wejdź kolejno:"));
    app.pressReturn(); // "192.168.0.0" unchanged
    app.advance(1000);
    ASSERT_EQ(saved().stbList.size(), 1u);
    EXPECT_EQ(saved().stbList[0].ip, "192.168.0.0");
    EXPECT_TRUE(shows("192.168.0.0"));

    app.tap(160 + 84, 20 + 90);
    app.advance(1000);
    app.tap(280, 480 - 236); // "OK"
    app.advance(10);
    auto alerts = app.engine().native().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Kalvo");
    EXPECT_EQ(alerts[0].message, "IP jest już na liście.");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(app.director().popupCount(), 2); // still open
    EXPECT_EQ(saved().stbList.size(), 1u);
}

TEST_F(StartTest, ATypedNumberGoesToTheDecimalHostItShowsOrIsRefused)
{
    struct Case {
        const char* typed;
        const char* probed; // the host probed; none: refused with an alert
    };
    const Case cases[] = {
        { "192.168.001.020", "192.168.1.20" },
        { "127.000.000.010:8080", "127.0.0.10:8080" },
        { "0177.0.0.1", "177.0.0.1" },
        { "10.0.0.9", "10.0.0.9" },
        { "127.0.0.0x10", nullptr },
        { "0x7f.0.0.11", nullptr },
        { "127.1", nullptr },
        { "2130706433", nullptr },
        { "000.000.000.000", nullptr },
    };
    openOptions(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app.http().clearLog();
        app.tap(160 + 84, 20 + 90);
        app.advance(1000);
        app.engine().native().keyboardFocus()->setText("");
        app.type(c.typed);
        app.pressReturn();
        app.advance(1000);
        if (c.probed) {
            ASSERT_NE(context().api->returnIpInfo(c.typed), nullptr); // kept as typed
            EXPECT_FALSE(app.http().sentTo(std::string("http://") + c.probed + "/Main/State/get").empty());
            continue;
        }
        const auto alerts = app.engine().native().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Ten adres nie wskazuje żadnego urządzenia. Wpisz adres IP jako cztery liczby od 0 do 255 rozdzielone kropkami, np. 192.168.1.20.");
        app.engine().native().pressAlertButton(0);
        EXPECT_EQ(context().api->returnIpInfo(c.typed), nullptr);
        EXPECT_TRUE(app.http().sentTo("/Main/State/get").empty());
        app.director().firePopup(kalvo::hook::closeScene); // the address popup, still open
        app.advance(1000);
    }
}

TEST_F(StartTest, WhateverIsTypedAsAnAddressNeverNamesAnotherHostOrPath)
{
    const std::vector<std::string> typed = { "", "10.0.0.9:8080", "evil.example/x?", "10.0.0.9@evil.example", "10.0.0.9/../a#b", "a b\r\nHost: x", "zażółć", "[::1]:80", "10.0.0.9:80:90", std::string(3000, '9') };
    openOptions(false);
    for (const std::string& address : typed) {
        SCOPED_TRACE(address);
        app.tap(160 + 84, 20 + 90);
        app.advance(1000);
        app.engine().native().keyboardFocus()->setText("");
        app.type(address);
        app.pressReturn();
        app.advance(1000);
        ASSERT_NE(context().api->returnIpInfo(address), nullptr);
        const auto probes = app.http().sentTo("/Main/State/get");
        ASSERT_FALSE(probes.empty());
        for (const auto* sent : probes) {
            const std::string& url = sent->request.url;
            ASSERT_EQ(url.rfind("http://", 0), 0u) << url;
            const size_t pathAt = url.find('/', 7);
            const std::string authority = url.substr(7, pathAt - 7);
            EXPECT_EQ(url.substr(pathAt), "/Main/State/get") << url;
            EXPECT_EQ(authority.find_first_of("@?#/ \r\n[]"), std::string::npos) << url;
        }
    }
    // A plain host with its port travels unchanged.
    EXPECT_FALSE(app.http().sentTo("http://10.0.0.9:8080/Main/State/get").empty());
}

TEST_F(StartTest, SearchAnswersAddOneRowEachBelowTheKnownOnes)
{
    answers("10.0.0.7");
    answers("10.0.0.8");
    openOptions(true);
    searchAnswer("10.0.0.7");
    app.advance(150);
    searchAnswer("10.0.0.8");
    app.advance(1000);
    const auto texts = kalvo::testing::collectAll<engine::Text>(app.engine().stage());
    int rows = 0;
    for (const auto* text : texts)
        rows += text->text() == "10.0.0.7" || text->text() == "10.0.0.8";
    EXPECT_EQ(rows, 2);
    // In the list's own coordinates: below the sound row (56 high), 1 apart.
    EXPECT_DOUBLE_EQ(findText("10.0.0.7")->parent()->parent()->y, 57);
    EXPECT_DOUBLE_EQ(findText("10.0.0.8")->parent()->parent()->y, 98);
}

TEST_F(StartTest, AnswersThatComeDuringTheOpeningEffectShowEachBoxOnce)
{
    answers("10.0.0.7");
    answers("10.0.0.8");
    app.director().openPopup({ .moduleName = kalvo::module::options, .params = kalvo::Value { { "init", true } }, .nativeEffect = true });
    // The search's first polls read both answers while the popup still slides in (300 ms).
    searchAnswer("10.0.0.7");
    searchAnswer("10.0.0.8");
    app.advance(1000);
    const auto texts = kalvo::testing::collectAll<engine::Text>(app.engine().stage());
    int rows = 0;
    for (const auto* text : texts)
        rows += text->text() == "10.0.0.7" || text->text() == "10.0.0.8";
    EXPECT_EQ(rows, 2);
    // Both below the sound row, newest on top, as the saved list is shown.
    EXPECT_DOUBLE_EQ(findText("10.0.0.8")->parent()->parent()->y, 57);
    EXPECT_DOUBLE_EQ(findText("10.0.0.7")->parent()->parent()->y, 98);
}

// Search answers that come once the list is drawn: a known box keeps its one row, a new box
// gets one row.
struct LateAnswers {
    const char* name;
    std::vector<std::string> known; // the first is the active box
    std::vector<std::string> answering;
};
void PrintTo(const LateAnswers& c, std::ostream* out) { *out << c.name; }
struct LateAnswersTest : StartTest, ::testing::WithParamInterface<LateAnswers> {};

TEST_P(LateAnswersTest, ShowEachBoxInOneRow)
{
    const LateAnswers& c = GetParam();
    for (size_t i = 0; i < c.known.size(); ++i) {
        knownBox(c.known[i], i == 0);
        saved().stbList.back().isInRange = true; // as the last run left them
    }
    for (const std::string& ip : { boxA, boxB, "10.0.0.7" })
        answers(ip);
    openOptions(true);
    app.advance(200); // every drawn row checked
    for (const std::string& ip : c.answering) {
        searchAnswer(ip);
        app.advance(150);
    }
    app.advance(500);
    for (const std::string& ip : { boxA, boxB, "10.0.0.7" }) {
        const bool listed = std::ranges::count(c.known, ip) || std::ranges::count(c.answering, ip);
        EXPECT_EQ(rowsNamed(ip), listed ? 1 : 0) << ip;
        if (listed)
            EXPECT_DOUBLE_EQ(rowAlpha(ip), 1) << ip;
    }
    EXPECT_TRUE(isBlue(boxA));
    EXPECT_EQ(saved().stbActive, boxA);
}

INSTANTIATE_TEST_SUITE_P(Searches, LateAnswersTest,
    ::testing::Values(LateAnswers { "OneKnownBox", { boxA }, { boxA } }, LateAnswers { "TwoKnownBoxes", { boxA, boxB }, { boxB, boxA } },
        LateAnswers { "AKnownAndANewBox", { boxA }, { "10.0.0.7", boxA } }),
    [](const auto& info) { return std::string(info.param.name); });

// The first start finds both boxes after the list is drawn, so their rows come from the search;
// the user picks the top one. At the next start the list shows the newest box on top, so a start
// that lost the pick would fall back to the other box.
TEST_F(StartTest, ABoxPickedOnARowTheSearchAddedIsStillActiveAtTheNextStart)
{
    answers(boxA);
    answers(boxB);
    openOptions(true);
    searchAnswer(boxA);
    app.advance(150);
    searchAnswer(boxB);
    app.advance(500);
    ASSERT_EQ(rowsNamed(boxA), 1);
    ASSERT_DOUBLE_EQ(findText(boxA)->parent()->parent()->y, 57); // the top row
    app.tap(rowBodyX, boxRowY(1));
    app.advance(1000);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], Value(true));
    ASSERT_EQ(saved().stbActive, boxA);

    restart();
    openOptions(true);
    app.advance(200);
    EXPECT_TRUE(isBlue(boxA));
    EXPECT_FALSE(isBlue(boxB));
    searchAnswer(boxB);
    app.advance(150);
    searchAnswer(boxA);
    app.advance(12000); // the search's end: two answers, so the choice runs and the popup stays
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(isBlue(boxA));
    EXPECT_EQ(saved().stbActive, boxA);
    EXPECT_EQ(context().api->currentAddress(), boxA);
    EXPECT_EQ(rowsNamed(boxA), 1);
    EXPECT_EQ(rowsNamed(boxB), 1);
}

// The first start with no box: the first-use hint is still up when the search ends without an
// answer. The hint slides away (300 ms), and only then the address popup opens over the list.
TEST_F(StartTest, WithNoAnswerTheHintGoesBeforeTheAddressPopupOpens)
{
    saved().instructionSeen.options = false;
    openOptions(true);
    app.advance(1000);
    ASSERT_EQ(app.director().popupCount(), 2);
    ASSERT_TRUE(shows("Włącz/wyłącz dźwięki w aplikacji"));
    app.advance(12000 - 1600 + 150); // mid-way through the hint's slide out
    EXPECT_EQ(app.director().popupCount(), 2);
    EXPECT_TRUE(shows("brak wyników"));
    EXPECT_FALSE(shows("Wejdź kolejno:"));
    app.advance(140); // just before it has gone
    EXPECT_EQ(app.director().popupCount(), 2);
    app.advance(20 + 600);
    EXPECT_EQ(app.director().popupCount(), 2); // the list and the address popup
    EXPECT_FALSE(shows("Włącz/wyłącz dźwięki w aplikacji"));
    EXPECT_FALSE(shows("Wyszukaj automatycznie Kalvo Player w Twojej sieci domowej"));
    EXPECT_TRUE(shows("Wejdź kolejno:"));
    EXPECT_TRUE(shows("brak wyników"));
    ASSERT_NE(app.engine().native().keyboardFocus(), nullptr);
    // One close key: the address popup's. Closed by touch, the list is the top again.
    app.tap(40, 20 + 20);
    app.advance(1000);
    EXPECT_EQ(app.director().popupCount(), 1);
    EXPECT_TRUE(closes.empty());
}
