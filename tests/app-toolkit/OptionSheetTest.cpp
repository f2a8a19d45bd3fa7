/*
 * Drives the "native_options" sheet and the "loader" overlay through the app's director and checks
 * what the user sees and what the caller gets back. A small helper opens a form of the sheet,
 * records each callback and moves the test clock past the opening; the test then taps or drags in
 * content coordinates, advances the clock again and compares the results with what is still open.
 * Checks between two advances therefore see a view in mid-transition. The loader tests work the
 * same way, with closeScene events in place of touches.
 */
#include "support/DisplayTree.h"
#include "support/TestApp.h"
#include "app/libs/core/extend.h"
#include "engine/native/Native.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;
using namespace kalvo;
using App = kalvo::testing::TestApp;

namespace {

// Waits add one frame to a transition's length, so that the frame which finishes it has run before
// the checks.
constexpr double frame = Scheduler::framePeriodMs;

// Texts under a group, top down by their content position.
std::vector<std::pair<std::string, double>> textsIn(const Group& group)
{
    // Sorting by the vertical centre makes index 0 the topmost text, whatever the order in which
    // the view created its children.
    std::vector<std::pair<std::string, double>> texts;
    for (const Text* text : kalvo::testing::collectAll<Text>(group))
        texts.emplace_back(text->text(), text->contentBounds().yMin + text->contentBounds().height() / 2);
    std::sort(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return texts;
}

// The custom-view form inside a caller's popup-like group.
struct CustomSheet {
    App& app;
    Group& owner;
    // One entry per callback, so the size shows a result delivered twice, and an entry may itself
    // be empty.
    std::vector<std::optional<Value>> results;

    // The callback keeps this, so the helper must stay at its address while the sheet can still
    // report.
    CustomSheet(App& app, Value params)
        : app(app)
        , owner(app.t->display().newGroup(*app.popups))
    {
        app.director().buildCustom({
            .moduleName = "native_options",
            .customId = "native_options",
            .params = std::move(params),
            .callback = [this](const std::optional<Value>& result) { results.push_back(result); },
            .group = &owner,
        });
        app.t.advance(1 + 400 + frame); // started and opened
    }
    // Gives null once the sheet is destroyed, which the tests use as the sign that it has closed.
    View* view() { return app.director().customView("native_options"); }
};

// The index i runs through the label, the name and the data, so a result tells which row was hit:
// row 1 must give "day1" and 1.
Value days(int count, const std::string& style)
{
    Value items = Value::array();
    for (int i = 0; i < count; ++i)
        items.push_back({ { "visibleName", "Dzień " + std::to_string(i) }, { "name", "day" + std::to_string(i) }, { "style", style }, { "data", i } });
    return items;
}

}

TEST(OptionSheet, ChoosingARowClosesAfterTheSlideAndHandsBackNameAndData)
{
    App app;
    CustomSheet sheet(app, { { "data", days(3, "inactive_ios") } });
    const double h = app.t->display().contentHeight();
    // First item at the bottom: its row spans h - 30 to h.
    auto texts = textsIn(*sheet.view());
    // Rows are 30 high and stack upwards, so their centres lie at h - 15, h - 45 and h - 75 for
    // items 0, 1 and 2.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].first, "Dzień 2");
    EXPECT_EQ(texts[2].first, "Dzień 0");
    EXPECT_NEAR(texts[2].second, h - 15, 1);

    app.t.tap(160, h - 45); // "Dzień 1"
    // The tap has only started the slide out; the caller hears of the choice when the 400 ms are
    // over.
    EXPECT_TRUE(sheet.results.empty());
    app.t.advance(400 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    ASSERT_TRUE(sheet.results[0]);
    // itemName is taken from the item's name, not from the visibleName on screen.
    EXPECT_EQ(*sheet.results[0], (Value { { "itemName", "day1" }, { "data", 1 } }));
    EXPECT_FALSE(sheet.view());
}

// A middle row's square mask reaches a unit into its neighbours, which keep their touches.
TEST(OptionSheet, ATouchJustInsideARowsEdgeChoosesThatRow)
{
    App app;
    CustomSheet sheet(app, { { "data", days(3, "inactive_ios") } });
    // With a height of 480 this is y = 450.5, while "Dzień 0" spans 450 to 480. A mask that took
    // touches outside its own row would give "day1" here.
    app.t.tap(160, app.t->display().contentHeight() - 30 + 0.5); // "Dzień 0", half a unit below "Dzień 1"
    app.t.advance(400 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    EXPECT_EQ(*sheet.results[0], (Value { { "itemName", "day0" }, { "data", 0 } }));
}

TEST(OptionSheet, ASidewaysSlideAcrossARowChoosesNothingAndLeavesItOpen)
{
    App app;
    CustomSheet sheet(app, { { "data", days(3, "inactive_ios") } });
    const double y = app.t->display().contentHeight() - 15;
    // Start and end lie in the middle of the same row, so the 120 units of movement alone set this
    // apart from a tap.
    app.t.drag(20, y, 140, y, 200);
    // Well past the 400 ms of a closing slide, so a late choice would show up too.
    app.t.advance(1000);
    EXPECT_TRUE(sheet.results.empty());
    EXPECT_TRUE(sheet.view());

    app.t.tap(160, 100); // the darkened space above the sheet dismisses it
    app.t.advance(400 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    // A dismissal still calls back, with an empty object; the popup form below reports it with an
    // empty optional instead.
    EXPECT_EQ(*sheet.results[0], Value::object()); // neither itemName nor data
}

TEST(OptionSheet, AnItemWithOnlyAVisibleNameGivesAnEmptyResult)
{
    App app;
    Value items = Value::array({ { { "visibleName", "Brak danych" }, { "style", "inactive_ios" } } });
    CustomSheet sheet(app, { { "data", items } });
    app.t.tap(160, app.t->display().contentHeight() - 15);
    app.t.advance(400 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    // Equal to the result of a dismissal, so from this value a caller cannot tell the two apart.
    EXPECT_EQ(*sheet.results[0], Value::object());
}

TEST(OptionSheet, OnIosTheRowsSpanTheScreenOfAPhoneAndOfATablet)
{
    struct Case {
        engine::DeviceInfo device;
        const char* style;
        // Expected width of the widest row face in content units; for the tablet, 384 is half of
        // its 768 pixels.
        double width;
    };
    engine::DeviceInfo iPad = kalvo::testing::device(engine::PlatformKind::ios, "iPad");
    iPad.pixelWidth = 768;
    iPad.pixelHeight = 1024;
    for (const Case& c : { Case { kalvo::testing::iPhone(), "inactive_ios", 320 }, Case { iPad, "active_ios", 384 }, Case { kalvo::testing::android(), "inactive_android", 200 } }) {
        // Names the failing case by its expected width.
        SCOPED_TRACE(c.width);
        App app(c.device, { .deviceScreen = true });
        CustomSheet sheet(app, { { "data", days(2, c.style) } });
        // Each row's face; the Android shadow behind them is narrower.
        double widest = 0;
        // Starting from 0 means that a sheet without any face fails the check instead of passing
        // it.
        for (const RoundedRect* face : kalvo::testing::collectAll<RoundedRect>(*sheet.view()))
            widest = std::max(widest, face->contentBounds().width());
        EXPECT_EQ(widest, c.width);
    }
}

TEST(OptionSheet, AndroidPlacesTheSheetByXPosKeepingItOnScreen)
{
    struct Case {
        double xPos;
        double left;
    };
    // The sheet is 200 wide. From 100 it ends at 300 and fits; from 200 it would reach 400 on a
    // screen of 320, and its left edge is then expected at 0.
    for (const Case& c : { Case { 100, 100 }, Case { 200, 0 } }) {
        App app(kalvo::testing::android());
        CustomSheet sheet(app, { { "data", days(3, "inactive_android") }, { "xPos", c.xPos }, { "yPos", 100 } });
        // Children: the backdrop, the shadow, the sheet (its origin at the bottom centre).
        const DisplayObject& rows = sheet.view()->child(2);
        // x is the middle of the sheet, so half the width of 200 comes off to get the left edge.
        EXPECT_EQ(rows.x - 100, c.left) << c.xPos;
        // Three rows of 30 make 90, taken from the bottom origin to get the top edge.
        EXPECT_EQ(rows.y - 90, 100); // it fits below yPos: its top edge there
        EXPECT_EQ(rows.xScale, 1);
    }
}

TEST(OptionSheet, ATallAndroidSheetScrollsInAContainerAndADragChoosesNothing)
{
    App app(kalvo::testing::android());
    // Twelve rows of 30 need 360, more than the 240 the container shows, so eight rows are visible
    // at a time.
    CustomSheet sheet(app, { { "data", days(12, "inactive_android") }, { "xPos", 100 } });
    ScrollContainer* scroll = nullptr;
    // Keeps the first container among the children; it stays null if the sheet was built without
    // one.
    for (auto& child : sheet.view()->children())
        scroll = scroll ? scroll : dynamic_cast<ScrollContainer*>(child.get());
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->height, 240);
    // The container's x is its left edge, so it equals xPos directly, unlike the centred origin of
    // the short sheet.
    EXPECT_EQ(scroll->x, 100);

    // 200 below the container's top is inside its height of 240, and the drag ends at 100, still
    // inside.
    const double x = 200, y = scroll->y + 200;
    app.t.drag(x, y, x, y - 100, 300);
    // Moving the content up makes scrollY negative; more than half of the 100 dragged must have
    // reached it.
    EXPECT_LT(scroll->scrollY(), -50);
    app.t.advance(500);
    EXPECT_TRUE(sheet.results.empty());
    EXPECT_TRUE(sheet.view());
}

namespace {

struct PopupSheet {
    App& app;
    std::vector<std::optional<Value>> results;

    // Null params bring the three default rows; an array of action names picks the rows instead,
    // the first one at the bottom.
    PopupSheet(App& app, Value params = nullptr)
        : app(app)
    {
        app.director().openPopup({
            .moduleName = "native_options",
            .params = std::move(params),
            .callback = [this](const std::optional<Value>& result) { results.push_back(result); },
        });
        app.t.advance(1 + 400 + frame);
    }
};

}

TEST(OptionSheetPopup, ShowsCancelEditDeleteFromTheBottomAndADoubleTapClosesOnce)
{
    App app;
    app.context->saveData.soundIsOn = false;
    int baseClosed = 0;
    // The registry maps a module name to the function that builds its view, so an empty View is
    // enough to stand below the sheet.
    app.director().registry().popups["base"] = [](AppContext& c, const Value&) { return std::make_unique<View>(c); };
    app.director().openPopup({ .moduleName = "base", .callback = [&](const std::optional<Value>&) { ++baseClosed; } });
    PopupSheet sheet(app);

    const double h = app.t->display().contentHeight();
    auto texts = textsIn(*app.director().topPopup());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].first, "Kasuj");
    EXPECT_EQ(texts[1].first, "Edycja");
    EXPECT_EQ(texts[2].first, "Anuluj");
    // Popup rows are 50 high: the centres are h - 25, h - 75 and h - 125 from the bottom up.
    EXPECT_NEAR(texts[2].second, h - 25, 1);
    EXPECT_NEAR(texts[0].second, h - 125, 1);

    app.t.tap(160, h - 125);
    app.t.advance(50);
    // Comes 50 ms into the slide of 400 ms, while the row is still on its way out, and must not
    // count as a second choice.
    app.t.tap(160, h - 125);
    app.t.advance(400 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    // The caller receives the action's name, not the label "Kasuj".
    EXPECT_EQ(*sheet.results[0], "delete");
    EXPECT_EQ(app.director().popupCount(), 1); // the popup below stays
    EXPECT_EQ(baseClosed, 0);
}

TEST(OptionSheetPopup, TouchingTheDarkAreaClosesWithoutAResultAndUnknownNamesShowDots)
{
    App app(kalvo::testing::android());
    // A name the app does not know has no icon of its own either: its placeholder is expected.
    std::vector<std::string> missingArt;
    // Has to be set before the sheet is built, since the icons are looked up while it opens.
    app.t->pictures().onMissingArt = [&](const std::string& file) { missingArt.push_back(std::filesystem::path(file).filename()); };
    PopupSheet sheet(app, Value::array({ "cancel", "rename" }));
    // Exactly one entry: the icon of "cancel" was found, and that of "rename" was looked for once.
    EXPECT_EQ(missingArt, std::vector<std::string> { "stb_rename.png" });
    auto texts = textsIn(*app.director().topPopup());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].first, "...");
    // Android: the rows' bottom edge 80 below the middle.
    EXPECT_NEAR(texts[1].second, app.t->display().centerY() + 80 - 25, 1);

    app.t.tap(160, 40);
    // The Android form is gone after 100 ms, without the 400 ms slide of iOS.
    app.t.advance(100 + frame);
    ASSERT_EQ(sheet.results.size(), 1u);
    // The callback did run, but with an empty optional.
    EXPECT_FALSE(sheet.results[0]);
    EXPECT_EQ(app.director().popupCount(), 0);
}

// The popup closes itself when its slide out (400 ms) ends, not a popup opened over it meanwhile.
TEST(OptionSheetPopup, ClosesItselfOnlyWhateverOpenedAboveIt)
{
    App app;
    app.director().registry().popups["cover"] = [](AppContext& c, const Value&) { return std::make_unique<View>(c); };
    PopupSheet sheet(app);
    app.t.tap(160, app.t->display().contentHeight() - 125); // "Kasuj"
    // Opened while the sheet has just begun to slide, so the cover is on top when the sheet's
    // closing comes due.
    app.director().openPopup({ .moduleName = "cover" });
    app.t.advance(380);
    // 20 ms before the end of the slide both popups are still there.
    ASSERT_EQ(app.director().popupCount(), 2);
    app.t.advance(20 + frame);
    ASSERT_EQ(app.director().popupCount(), 1);
    // The sheet would show three texts and the cover has none, so an empty list tells which one
    // remained.
    EXPECT_TRUE(textsIn(*app.director().topPopup()).empty()); // the cover
    ASSERT_EQ(sheet.results.size(), 1u);
    EXPECT_EQ(*sheet.results[0], "delete");
}

TEST(Loader, ShowsTheOutcomeForTwoSecondsThenSlidesAwayInOneAndIsDestroyed)
{
    App app;
    auto& layer = app.t->display().newGroup(app.t->stage());
    app.director().buildCustom({ .moduleName = "loader", .customId = "loader", .group = &layer });
    View* loader = app.director().customView("loader");
    ASSERT_TRUE(loader);
    // Begins 100 below its resting place and takes 1000 ms to rise to 0.
    EXPECT_EQ(loader->y, 100);
    EXPECT_EQ(textsIn(*loader).at(0).first, "skanowanie rozpoczęte");
    app.t.advance(1 + 1000 + frame);
    EXPECT_EQ(loader->y, 0);
    Image* spinner = dynamic_cast<Image*>(&loader->child(1));
    ASSERT_TRUE(spinner);
    EXPECT_GT(spinner->rotation, 0);

    app.director().fireCustom("loader", "closeScene", "skanowanie zakończone");
    EXPECT_EQ(textsIn(*loader).at(0).first, "skanowanie zakończone");
    const double stopped = spinner->rotation;
    // One millisecond short of the two seconds: the text is up, the spinner stands still and
    // nothing has moved.
    app.t.advance(2000 - 1);
    EXPECT_EQ(spinner->rotation, stopped);
    EXPECT_EQ(loader->y, 0);
    // Now 2501 ms after the outcome, about halfway through the slide of one second.
    app.t.advance(500 + 2);
    EXPECT_GT(loader->y, 10);
    EXPECT_TRUE(app.director().customView("loader"));
    app.t.advance(500 + frame);
    // loader and spinner pointed into the view that is now destroyed, so they must not be used
    // from here on.
    EXPECT_FALSE(app.director().customView("loader"));
    EXPECT_EQ(layer.numChildren(), 0u);
}

TEST(Loader, ASecondOutcomeStaysItsOwnTwoSeconds)
{
    App app;
    auto& layer = app.t->display().newGroup(app.t->stage());
    app.director().buildCustom({ .moduleName = "loader", .customId = "loader", .group = &layer });
    app.t.advance(1 + 1000 + frame);
    View* loader = app.director().customView("loader");
    app.director().fireCustom("loader", "closeScene", "skanowanie zakończone");
    app.t.advance(1000);
    app.director().fireCustom("loader", "closeScene", "brak wyników");
    // 2999 ms after the first outcome. Had its two seconds kept running, the slide would have
    // begun at 2000 and y would no longer be 0.
    app.t.advance(2000 - 1);
    EXPECT_EQ(loader->y, 0);
    EXPECT_EQ(textsIn(*loader).at(0).first, "brak wyników");
    app.t.advance(1000 + frame + 1);
    EXPECT_FALSE(app.director().customView("loader"));
}

TEST(Loader, DestroyedWhileMovingItLeavesNothingRunning)
{
    App app;
    auto& layer = app.t->display().newGroup(app.t->stage());
    // A string as params replaces the starting text, and the customId, not the module name,
    // addresses the view afterwards.
    app.director().buildCustom({ .moduleName = "loader", .customId = "loader2", .params = "Sprawdzanie", .group = &layer });
    app.t.advance(300);
    EXPECT_EQ(textsIn(*app.director().customView("loader2")).at(0).first, "Sprawdzanie");
    // At 300 ms the view is still rising, so the opening slide and the closing are both under way
    // when it is destroyed.
    app.director().fireCustom("loader2", "closeScene", "gotowe");
    app.director().destroyCustom("loader2");
    EXPECT_EQ(app.t->transitions().activeCount(), 0u);
    // Longer than the two seconds plus the slide, so a timer left behind would have fired by now.
    app.t.advance(5000);
    EXPECT_EQ(layer.numChildren(), 0u);
}
