// The guide screens where a change is easy to miss: what the details popup's close gives back
// to the screen that opened it, the first-use hint saved as seen, each threshold just below, at
// and just above, the logo cell's flash mid-way, where logos and cells stand, and what is built
// again or at once.
#include "GuideFixture.h"

#include "app/scenes/popups/audition.h"
#include "support/Motion.h"

namespace guidetest {
namespace {

struct EdgeTest : GuideTest {
    EdgeTest() { popups.install(app.director(), kalvo::module::audition); }

    // Channels 1 to 30, each with one programme "P<n>" from 14:00 to midnight.
    void thirtyChannels()
    {
        channels(30);
        for (int i = 1; i <= 30; ++i)
            store()[0]["k" + std::to_string(i)] = { programme(at(14, 0), at(24, 0), "P" + std::to_string(i)) };
    }
    void press(double x, double y, double ms)
    {
        app.t.down(x, y);
        app.advance(ms);
        app.t.up(x, y);
    }
    RecordedPopups popups;
};

TEST_F(EdgeTest, ClosingTheDetailsLetsTheScreenThatOpenedThemGoOnBuilding)
{
    struct Case {
        const char* screen;
        std::function<void(EdgeTest&)> openDetails;
        double scrolledBy;       // moves row 20 into the screen's window
        std::string builtThere;  // a text that only row 20's build shows
    };
    const std::vector<Case> cases {
        { kalvo::module::list, [](EdgeTest& s) { s.app.tap(200, 135); }, 18 * 77, "P20" },
        { kalvo::module::epg, [](EdgeTest& s) { s.app.tap(200, 152); }, 15 * 77, "P20" },
        { kalvo::module::grid, [](EdgeTest& s) { s.press(80, 136, 500); s.app.tap(120, 136); }, 8 * 76, "20" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        popups.opened.clear();
        thirtyChannels();
        open(c.screen);
        app.advance(1000);
        ASSERT_EQ(findText(scroll(), c.builtThere), nullptr);
        c.openDetails(*this);
        app.advance(10);
        ASSERT_EQ(popups.opened.size(), 1u);

        scroll().y -= c.scrolledBy;
        app.advance(2000);
        EXPECT_EQ(findText(scroll(), c.builtThere), nullptr); // paused while the details are open
        app.director().firePopup(kalvo::hook::closeScene);
        app.advance(2000);
        EXPECT_NE(findText(scroll(), c.builtThere), nullptr);
    }
}

TEST_F(EdgeTest, AListRowOpensItsProgrammeOnlyRightOfTheLogoColumn)
{
    struct Case {
        double x;
        bool opens;
    };
    for (const Case& c : { Case { 79.5, false }, Case { 80, false }, Case { 80.5, true } }) {
        SCOPED_TRACE(c.x);
        popups.opened.clear();
        thirtyChannels();
        open(kalvo::module::list);
        app.advance(1000);
        // The logo column: row 1's logo (its placeholder while it downloads) centred at (40, 38) in the row.
        const engine::Image* logo = nullptr;
        for (const engine::Image* image : all<engine::Image>(scroll()))
            logo = logo ? logo : image;
        ASSERT_TRUE(logo);
        const engine::Bounds at = logo->contentBounds();
        EXPECT_DOUBLE_EQ((at.xMin + at.xMax) / 2, 40);
        EXPECT_DOUBLE_EQ((at.yMin + at.yMax) / 2, 96 + 1 + 38);
        app.tap(c.x, 120);
        app.advance(10);
        EXPECT_EQ(popups.opened.size(), c.opens ? 1u : 0u);
        app.director().removeAll();
    }
}

TEST_F(EdgeTest, AGridCellHeldHalfASecondOffersTheChoiceAndAMoveOfMoreThan16Scrolls)
{
    struct Case {
        double holdMs, movedBy;
        const char* keys;
        bool choice;
    };
    const Case cases[] = {
        { 499, 0, "1", false },
        { 500, 0, "", true },
        { 300, 16, "1", false },
        { 300, 16.5, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.holdMs << " ms, " << c.movedBy);
        thirtyChannels();
        open(kalvo::module::grid);
        app.advance(1000);
        app.http().clearLog();
        app.t.down(80, 136);
        app.advance(100);
        app.t.move(80, 136 + c.movedBy);
        app.advance(c.holdMs - 100);
        app.t.up(80, 136 + c.movedBy);
        app.advance(600);
        EXPECT_EQ(keysSent(), c.keys);
        EXPECT_EQ(findText(scroll(), "przełącz") != nullptr, c.choice);
        app.director().removeAll();
    }
}

TEST_F(EdgeTest, ATimelineTileShowsItsTitleOnlyWhenWiderThan50Units)
{
    struct Case {
        int seconds; // 20 a unit, the width rounded to whole units
        bool titled;
    };
    for (const Case& c : { Case { 999, false }, Case { 1000, false }, Case { 1009, false }, Case { 1011, true } }) {
        SCOPED_TRACE(c.seconds);
        channels(1);
        const std::time_t start = at(14, 0);
        store()[0]["k1"] = { programme(at(12, 0), start, "Poranek"), programme(start, start + c.seconds, "Sport"), programme(start + c.seconds, at(24, 0), "Reszta") };
        open(kalvo::module::epg);
        app.advance(1000);
        EXPECT_EQ(findText(scroll(), "Sport") != nullptr, c.titled);
        app.director().removeAll();
    }
}

TEST_F(EdgeTest, TheFirstOpeningOfTheTimelineAndTheGridSavesTheHintAsSeenJustBeforeShowingIt)
{
    RecordedPopups hints;
    hints.install(app.director(), kalvo::module::instruction);
    struct Case {
        const char* screen;
        const char* flag;
    };
    for (const Case& c : { Case { kalvo::module::epg, "epg" }, Case { kalvo::module::grid, "grid" } }) {
        SCOPED_TRACE(c.screen);
        hints.opened.clear();
        app.context->saveData.instructionSeen.epg = false;
        app.context->saveData.instructionSeen.grid = false;
        channels(1);
        open(c.screen);
        app.advance(299);
        EXPECT_TRUE(hints.opened.empty());
        EXPECT_NE(app.savedDocument()["instructionSeen"][c.flag], true);
        app.advance(2);
        ASSERT_EQ(hints.opened.size(), 1u);
        EXPECT_EQ(app.savedDocument()["instructionSeen"][c.flag], true);
        app.director().removeAll();
    }
}

TEST_F(EdgeTest, ATappedLogoDimsIn100msAndComesBackIn100msAfterAPauseOf100)
{
    using namespace kalvo::testing::curve;
    using D = engine::DisplayObject;
    struct Case {
        const char* screen;
        engine::Point logo;
    };
    for (const Case& c : { Case { kalvo::module::list, { 40, 135 } }, Case { kalvo::module::epg, { 40, 152 } } }) {
        SCOPED_TRACE(c.screen);
        kalvo::testing::MotionWatch watch(app.engine());
        thirtyChannels();
        open(c.screen);
        app.advance(1000);
        // The cell holds the channel's number.
        const engine::Text* number = nullptr;
        for (const engine::Text* text : all<engine::Text>(scene())) {
            if (text->text() == "1" && !number)
                number = text;
        }
        ASSERT_TRUE(number);
        auto& cell = *const_cast<engine::Group*>(number->parent());
        const double started = watch.now();
        app.tap(c.logo.x, c.logo.y);
        watch.expect({ { "dimming", kalvo::testing::property(cell, &D::alpha), 1, 0.5, 100, inOutQuad } }, started);
        // The way back was made in the frame that ended the dimming, and waits 100 ms.
        watch.expect({ { "back", kalvo::testing::property(cell, &D::alpha), 0.5, 1, 100, inOutQuad } }, watch.lastFrame() + 100);
        app.director().removeAll();
    }
}

TEST_F(EdgeTest, ATimelineRowClearedAwayFromTheWindowIsBuiltAgainWhenItComesBack)
{
    thirtyChannels();
    open(kalvo::module::epg);
    app.advance(1000);
    auto tilesOf = [&](const std::string& title) {
        int count = 0;
        for (const engine::Text* text : all<engine::Text>(scroll(), false))
            count += text->text() == title;
        return count;
    };
    ASSERT_EQ(tilesOf("P1"), 1);
    const double top = scroll().y;
    scroll().y = top - 20 * 77; // rows 19 to 30 around the visible ones
    app.advance(400 * 12);     // more than ten passes at rest: the far rows are cleared
    EXPECT_EQ(tilesOf("P1"), 0);
    scroll().y = top;
    app.advance(1000);
    EXPECT_EQ(tilesOf("P1"), 1);
}

TEST_F(EdgeTest, GridCellsStandTwoARowAndAFingerPastTheToleranceScrollsThem)
{
    thirtyChannels();
    open(kalvo::module::grid);
    app.advance(1000);
    // Each cell holds its channel's number; its frame is W / 2 - 1 by 75, rows 76 apart.
    struct Case {
        const char* number;
        double x, y;
    };
    for (const Case& c : { Case { "1", 80, 60 + 76 }, Case { "2", 240, 60 + 76 }, Case { "3", 80, 60 + 2 * 76 } }) {
        SCOPED_TRACE(c.number);
        const engine::Text* number = findText(scroll(), c.number);
        ASSERT_TRUE(number);
        const engine::Bounds frame = number->parent()->child(0).contentBounds();
        EXPECT_DOUBLE_EQ(frame.width(), 320.0 / 2 - 1);
        EXPECT_DOUBLE_EQ(frame.height(), 75);
        EXPECT_DOUBLE_EQ((frame.xMin + frame.xMax) / 2, c.x);
        EXPECT_DOUBLE_EQ((frame.yMin + frame.yMax) / 2, c.y);
        // While its logo downloads the cell shows no placeholder picture.
        for (size_t i = 0; i < number->parent()->numChildren(); ++i) {
            const auto* image = dynamic_cast<const engine::Image*>(&number->parent()->child(i));
            EXPECT_FALSE(image && image->isVisible) << "a picture shows in the cell";
        }
    }

    const double top = scroll().y;
    app.t.drag(80, 300, 80, 150, 300, false);
    EXPECT_LT(scroll().y, top - 100);
    app.t.up(80, 150);
    app.advance(600);
    EXPECT_EQ(keysSent(), "");
}

TEST_F(EdgeTest, TheTimelinesFirstTilesComeAsSoonAsItsChannelsAreBuilt)
{
    channels(1);
    store()[0]["k1"] = { programme(at(13, 0), at(24, 0), "Całość") };
    open(kalvo::module::epg);
    app.advance(100); // the start's own passes come at 200 ms
    EXPECT_NE(findText(scroll(), "Całość"), nullptr);
}

TEST_F(EdgeTest, TheTimelinesPresentLineMovesOneSecondInAndThenEveryFiveSeconds)
{
    channels(1);
    open(kalvo::module::epg); // started 1 ms on
    auto lines = all<engine::Line>(scroll().topView());
    ASSERT_EQ(lines.size(), 1u);
    const engine::Line& line = *lines[0];
    const double x0 = line.x;
    // 0.05 units a second; the line is placed at each refresh, not in between.
    struct Step {
        double at; // ms after the start
        double seconds; // the time the line shows, after the start
    };
    double now = 0;
    for (const Step& step : { Step { 999, 0 }, Step { 1000, 1 }, Step { 4999, 1 }, Step { 5000, 5 }, Step { 9999, 5 }, Step { 10000, 10 } }) {
        app.advance(step.at - now);
        now = step.at;
        EXPECT_NEAR(line.x, x0 + 0.05 * step.seconds, 1e-9) << step.at;
    }
}

}
}
