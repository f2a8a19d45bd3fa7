#include "StartFixture.h"

using namespace start;
using kalvo::Value;

// What the options popup does with each answer it gets: from the search, from its own row
// menu and entry popups, from its probes; counted one and two, and at the edges of its columns.

namespace {

// The next case of a table starts from no popup, no box and nothing sent.
void startOver(StartTest& s)
{
    s.app.director().removeAll();
    s.saved().stbList.clear();
    s.saved().stbActive = "000.000.000.000";
    s.app.http().clearRules();
    s.app.http().clearLog();
    s.app.udp().sent.clear();
    s.noBoxRefuses();
}

}

TEST_F(StartTest, ASearchClosesThePopupByItselfOnlyAfterExactlyOneAnswer)
{
    struct Case {
        const char* name;
        std::vector<std::string> answers; // in the order they come, 200 ms apart
        bool closes;
    };
    const std::vector<Case> cases {
        { "one box, once", { "10.0.0.7" }, true },
        { "two boxes", { "10.0.0.7", "10.0.0.8" }, false },
        { "one box, twice", { "10.0.0.7", "10.0.0.7" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver(*this);
        answers("10.0.0.7");
        answers("10.0.0.8");
        openOptions(true);
        for (const std::string& box : c.answers) {
            searchAnswer(box);
            app.advance(200);
        }
        app.advance(11000);
        EXPECT_TRUE(closes.empty()); // the search runs 12 s
        app.advance(2000); // its end, then the automatic choice's probe
        EXPECT_EQ(closes.size(), c.closes ? 1u : 0u);
        if (c.closes) {
            EXPECT_FALSE(closes[0]); // nothing picked by the user
            EXPECT_EQ(saved().stbActive, "10.0.0.7");
        }
    }
}

TEST_F(StartTest, TheAutomaticChoiceWaitsForEveryShownBoxAndTakesTheFirstThatAnswers)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> boxes; // oldest first, and when each answers (0: never)
        std::string chosen;                                  // topmost answering: the newest first
    };
    const std::vector<Case> cases {
        { "one box", { { "10.0.0.5", 300 } }, "10.0.0.5" },
        { "two boxes, both answer", { { "10.0.0.5", 300 }, { "10.0.0.6", 900 } }, "10.0.0.6" },
        { "three boxes, the top one silent", { { "10.0.0.5", 300 }, { "10.0.0.6", 900 }, { "10.0.0.7", 0 } }, "10.0.0.6" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver(*this);
        double last = 0;
        for (const auto& [ip, delay] : c.boxes) {
            knownBox(ip);
            if (delay > 0)
                answers(ip, delay);
            else
                silent(ip);
            last = std::max(last, delay > 0 ? delay : 3000.0);
        }
        app.director().openPopup({ .moduleName = kalvo::module::options, .nativeEffect = true });
        ASSERT_TRUE(app.t->scheduler().advanceUntil([&] { return !app.http().sentTo("/Main/State/get").empty(); }, 1000)); // the rows are drawn
        app.advance(last - 100); // every box but the last to answer has answered
        EXPECT_EQ(saved().stbActive, "000.000.000.000");
        app.advance(200 + 100); // the last answer, then the choice's own probe
        EXPECT_EQ(saved().stbActive, c.chosen);
        EXPECT_TRUE(isBlue(c.chosen));
        for (const auto& [ip, delay] : c.boxes) {
            if (ip != c.chosen) {
                EXPECT_FALSE(isBlue(ip)) << ip;
            }
        }
    }
}

TEST_F(StartTest, ATapWithinTheRightmost40PointsOfARowOpensItsMenuAndBesideThemPicksTheBox)
{
    struct Case {
        double x;
        bool menu;
    };
    for (const Case& c : { Case { 279.5, false }, Case { 280, true }, Case { 280.5, true } }) {
        SCOPED_TRACE(c.x);
        startOver(*this);
        knownBox("10.0.0.5");
        answers("10.0.0.5");
        openOptions(false);
        app.advance(200);
        app.tap(c.x, boxRowY(1));
        app.advance(500);
        EXPECT_EQ(shows("Kasuj"), c.menu);
        EXPECT_EQ(closes.size(), c.menu ? 0u : 1u);
    }
}

TEST_F(StartTest, ARenameToNothingIsANameAndAnEntryClosedWithoutOneIsNot)
{
    knownBox("10.0.0.5");
    answers("10.0.0.5");
    openOptions(false);
    app.advance(200);
    app.tap(rowMenuX, boxRowY(1));
    app.advance(500);
    app.tap(160, 480 - 75); // "Edycja"
    app.advance(1200);
    ASSERT_TRUE(shows("Wprowadź nazwę tego urzdzenia:"));
    app.engine().native().keyboardFocus()->setText("");
    app.pressReturn();
    app.advance(1200);
    EXPECT_EQ(saved().stbList[0].name, "");
    EXPECT_EQ(app.savedDocument()["stbList"][0]["name"], "");
    EXPECT_FALSE(shows("10.0.0.5")); // the row shows the empty name

    // The address popup closed by its close key answers nothing: no row, no entry.
    app.tap(160 + 84, 20 + 90);
    app.advance(1000);
    ASSERT_TRUE(shows("Wejdź kolejno:"));
    app.tap(40, 40);
    app.advance(1000);
    EXPECT_EQ(saved().stbList.size(), 1u);
    EXPECT_FALSE(shows("192.168.0.0"));

    // An empty address is an address: saved, and shown as a row without a name.
    app.tap(160 + 84, 20 + 90);
    app.advance(1000);
    app.engine().native().keyboardFocus()->setText("");
    app.pressReturn();
    app.advance(1000);
    ASSERT_EQ(saved().stbList.size(), 2u);
    EXPECT_EQ(saved().stbList[1].ip, "");
    // Two rows now show no name: the new one on top, the renamed one below it.
    const auto texts = kalvo::testing::collectAll<engine::Text>(app.engine().stage());
    std::vector<double> unnamedRows;
    for (const engine::Text* text : texts) {
        if (text->text().empty() && text->parent() && text->parent()->parent())
            unnamedRows.push_back(text->parent()->parent()->y);
    }
    EXPECT_EQ(unnamedRows, (std::vector<double> { 57, 98 }));
}

TEST_F(StartTest, TheFirstOpeningSavesItsHintAsSeen100msInJustBeforeShowingIt)
{
    saved().instructionSeen.options = false;
    app.director().openPopup({ .moduleName = kalvo::module::options, .nativeEffect = true });
    app.advance(1 + 99);
    EXPECT_EQ(app.director().popupCount(), 1);
    EXPECT_TRUE(app.savedDocument().is_null());
    app.advance(1);
    EXPECT_EQ(app.director().popupCount(), 2);
    EXPECT_EQ(app.savedDocument()["instructionSeen"]["options"], true);

    app.director().removeAll();
    app.director().openPopup({ .moduleName = kalvo::module::options, .nativeEffect = true });
    app.advance(1000);
    EXPECT_EQ(app.director().popupCount(), 1); // seen: never again
}

TEST_F(StartTest, TheScanButtonStartsOneSearchAtATimeAndOnlyOnWifi)
{
    struct Case {
        const char* name;
        bool init;        // a search already running
        bool addressFirst; // the address popup opened and closed first (it cancels the search)
        bool mobile;      // the phone is on mobile data
        size_t searchesStarted, alerts;
        bool searching;
    };
    const Case cases[] = {
        { "idle, on Wi-Fi", false, false, false, 1, 0, true },
        { "while a search runs", true, false, false, 0, 0, true },
        { "after the address popup stopped the search", true, true, false, 1, 0, true },
        { "on mobile data", false, false, true, 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver(*this);
        app.t.network().state.mobile = c.mobile;
        openOptions(c.init);
        if (c.addressFirst) {
            app.tap(160 + 84, 20 + 90);
            app.advance(1000);
            app.tap(40, 40); // its close key
            app.advance(1000);
        }
        ASSERT_EQ(app.engine().native().alerts().size(), 0u);
        app.udp().sent.clear();
        app.tap(160 - 84, 20 + 90); // the scan button
        app.advance(500);
        EXPECT_EQ(app.udp().sent.size(), c.searchesStarted);
        EXPECT_EQ(app.engine().native().alerts().size(), c.alerts);
        EXPECT_EQ(app.director().customView("loader") != nullptr, c.searching);
        while (!app.engine().native().alerts().empty())
            app.engine().native().pressAlertButton(1);
    }
}

TEST_F(StartTest, EachFlipOfTheSoundSwitchIsSavedAtOnce)
{
    openOptions(false);
    for (bool on : { false, true, false }) {
        app.tap(rowBodyX, soundRowY);
        EXPECT_EQ(app.savedDocument()["soundIsOn"], on);
    }
}

TEST_F(StartTest, TheEntryPopupsOpenWithTheOpeningEffect)
{
    knownBox("10.0.0.5");
    answers("10.0.0.5");
    openOptions(false);
    app.tap(160 + 84, 20 + 90); // the address button
    ASSERT_EQ(app.director().popupCount(), 2);
    EXPECT_EQ(app.director().topPopup()->x, 320); // on the iPhone: sliding in from the right
    // Its field and the keyboard come once the effect has ended, 300 ms on.
    app.advance(290);
    EXPECT_EQ(app.engine().native().keyboardFocus(), nullptr);
    app.advance(30);
    EXPECT_NE(app.engine().native().keyboardFocus(), nullptr);
    app.advance(1000);
    app.tap(40, 40); // its close key
    app.advance(1000);

    app.tap(rowMenuX, boxRowY(1));
    app.advance(500);
    app.tap(160, 480 - 75); // "Edycja"
    ASSERT_TRUE(app.t->scheduler().advanceUntil([&] { return shows("Wprowadź nazwę tego urzdzenia:"); }, 1000)); // the sheet has gone
    EXPECT_EQ(app.director().topPopup()->x, 320);
}

TEST_F(StartTest, ABoxRowShowsItsNameAtTheLeftAndItsMenuButtonAtTheRightEdge)
{
    knownBox("10.0.0.5");
    answers("10.0.0.5");
    openOptions(false);
    const engine::Text* name = findText("10.0.0.5");
    ASSERT_TRUE(name);
    const engine::Group& cell = *name->parent();
    EXPECT_DOUBLE_EQ(name->contentBounds().xMin, 20);
    const engine::Image* menu = nullptr;
    for (size_t i = 0; i < cell.numChildren(); ++i) {
        if (auto* image = dynamic_cast<const engine::Image*>(&cell.child(i)); image && image->picture().source().ends_with("art/options/btn_openButtons_v2.png"))
            menu = image;
    }
    ASSERT_TRUE(menu);
    // The cell's first child spans the cell: 40 high, from the row's top.
    const engine::Bounds row = cell.child(0).contentBounds(), button = menu->contentBounds();
    EXPECT_DOUBLE_EQ(row.height(), 40);
    EXPECT_DOUBLE_EQ(button.width(), 40);
    EXPECT_DOUBLE_EQ(button.xMax, 320);
    EXPECT_DOUBLE_EQ(button.yMin, row.yMin);
    EXPECT_DOUBLE_EQ(button.yMax, row.yMax);
}

TEST_F(StartTest, AResumeOnTopProbesEveryShownBoxAgain)
{
    knownBox("10.0.0.5");
    knownBox("10.0.0.6");
    answers("10.0.0.5");
    answers("10.0.0.6");
    openOptions(false);
    app.advance(500);
    app.http().clearLog();
    app.director().firePopup(kalvo::hook::manualResume);
    app.advance(100);
    // Each row drawn anew probes its box; the automatic choice then probes the active one.
    EXPECT_GE(app.http().sentTo("http://10.0.0.5/Main/State/get").size(), 1u);
    EXPECT_GE(app.http().sentTo("http://10.0.0.6/Main/State/get").size(), 1u);
}
