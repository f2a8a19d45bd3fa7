/*
 * Checks the toolkit's animations against exact curves: each test sets a widget in motion, notes
 * the virtual time at which the motion starts, and gives the watch tracks with a property, its
 * start and end values, duration and easing. Checking the tracks runs the clock through the
 * motion, so the code after it sees the motion finished and has to take a new start time for the
 * next one. Scroll views, table views, option sheets and the loader banner are covered. Helpers
 * find the moving objects in the display tree by their text or type.
 */
#include "app/libs/core/scroll.h"
#include "app/libs/core/widget_tableview.h"
#include "engine/native/Native.h"
#include "support/DisplayTree.h"
#include "support/Motion.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace kalvo;
using namespace kalvo::testing::curve;
using kalvo::testing::MotionWatch;
using kalvo::testing::property;
using kalvo::testing::Track;
using D = engine::DisplayObject;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

// The text that shows `text` under `group`, depth first.
const Text* textIn(const Group& group, const std::string& text)
{
    for (const Text* t : kalvo::testing::collectAll<Text>(group)) {
        if (t->text() == text)
            return t;
    }
    return nullptr;
}

// Looks at direct children only and gives the first of the type, or null; the Android sheet test
// tells the two sheet forms apart by that null.
template<class T>
T* childOf(Group& group)
{
    for (auto& child : group.children()) {
        if (auto* found = dynamic_cast<T*>(child.get()))
            return found;
    }
    return nullptr;
}

}

// ---- Scroll view ----------------------------------------------------------------------------

namespace {

// A vertical view 40 below the top whose content, an undrawn touchable rectangle, is three
// screens high.
ScrollView& tallView(TestEngine& t)
{
    auto& view = newScrollView(t.engine(), t->stage(), { .top = 40 });
    // Placed by its centre: 1440 high around y 720, it spans 0 to 1440 in the view, three times
    // the 480 of the screen. Its width is that of the screen, which leaves nothing to scroll
    // sideways.
    auto& extent = t->display().newRect(view, 160, 720, 320, 1440);
    extent.isVisible = false;
    // A hidden object would otherwise take no touches, and the drags need something to land on.
    extent.isHitTestable = true;
    // Must follow the rectangle, as the bars depend on the size of the content.
    view.updateScrollBars();
    return view;
}

}

TEST(ScrollMotion, PulledPastTheTopItSpringsBackIn400msOutQuadAndItsBarFadesOutIn400)
{
    TestEngine t;
    MotionWatch watch(t.engine());
    auto& view = tallView(t);
    auto* bar = view.vScrollBar.get();
    ASSERT_TRUE(bar);
    // Without this wait the bar would still be fading, and its next fade could not start from 0.
    t.advance(400 + frame); // the new bar has faded out

    double started = watch.now();
    t.down(100, 200);
    // The touch alone brings the bar in; the finger stays down and still while these 200 ms run.
    watch.expect({ { "bar", property(*bar, &D::alpha), 0, 1, 200 } }, started);
    for (double y : { 210, 220, 230, 240 }) {
        t.advance(frame);
        t.move(100, y);
    }
    // From its top at 40 the view follows the first 10 units fully, then half of each further 10:
    // 40 + 10 + 15 = 65.
    ASSERT_EQ(view.y, 65); // 10 at full speed, then 3 × 5 past the top
    t.advance(300);
    t.up(100, 240);
    // The spring does not start at the release but in a later frame, so the clock is stepped until
    // the tween exists and the start time is taken from that frame.
    ASSERT_TRUE(watch.until([&] { return view.tween.isActive(); }));
    started = watch.lastFrame(); // the first coasting frame moved it on and found it past the top
    const double from = view.y;
    EXPECT_GT(from, 65);
    // The side view has to keep step with the view, so both are held to the same curve.
    watch.expect({ { "view y", property(view, &D::y), from, 40, 400, outQuad },
                     { "side view y", property(view.sideView(), &D::y), from, 40, 400, outQuad },
                     { "bar", property(*bar, &D::alpha), 1, 0, 400 } },
        started);
}

TEST(ScrollMotion, AnAxisThatCannotScrollIsLeftToWhatElseMovesTheView)
{
    // A page that slides sideways as a whole (the details popup's pages) while a tap on it is
    // released: its coasting must not pull it back.
    TestEngine t;
    MotionWatch watch(t.engine());
    auto& view = tallView(t);
    // No horizontal bar means that the view does not scroll along x, which is the condition this
    // test is about.
    ASSERT_FALSE(view.hScrollBar);
    const double started = watch.now();
    t.tap(100, 200);
    // Started right after the tap, so the slide runs while the view handles the release.
    t->transitions().to(view, { .x = -320, .time = 300, .easing = Easing::inOutQuad });
    watch.expect({ { "view x", property(view, &D::x), 0, -320, 300, inOutQuad } }, started);
    t.advance(1000);
    EXPECT_EQ(view.x, -320);
    EXPECT_EQ(view.y, 40);
}

// ---- Table view ------------------------------------------------------------------------------

namespace {

// The order of the members matters: the watch and the table are built on the engine, and the row
// removal handler writes to `removed`, so these come before the table.
struct Table {
    TestEngine t;
    MotionWatch watch { t.engine() };
    std::vector<TableRowView*> removed;
    TableView& table;

    explicit Table(int rows)
        : table(newTableView(t.engine(), t->stage(),
              { .top = 40, .height = 400, .horizontalScrollDisabled = true, .backgroundColor = { 0.9f, 0.9f, 0.9f, 1 }, .onRowRemove = [this](const RowEvent& e) { removed.push_back(e.row); } }))
    {
        for (int i = 0; i < rows; ++i)
            table.insertRow();
        // One frame lets the rows be drawn, so the tests can reach their views.
        t.advance(frame);
    }
};

}

TEST(TableMotion, LetGoBeyondALimitTheListGlidesBackIn500msOutQuad)
{
    struct Case {
        int rows;
        double fingerFrom, fingerTo; // a slow drag: no fling
        double limit;
    };
    // Rows 40 high, 10 apart: 3 rows never fill the 400-high table; 20 rows end at 1000,
    // so the bottom limit is 400 - 1000.
    for (const Case& c : { Case { 3, 100, 300, 0 }, Case { 20, 400, 100, -600 } }) {
        Table s(c.rows);
        // The long list is first put at its bottom limit, 400 - 20 × 50 = -600, so the upward drag
        // takes it beyond. The short list already rests at its limit, 0.
        if (c.limit < 0)
            s.table.content().y = c.limit;
        // The drag leaves the finger down. Its 600 ms are well past the 250 ms within which a
        // release flings, so letting go starts only the glide.
        s.t.drag(100, c.fingerFrom, 100, c.fingerTo, 600);
        // Read from the table, not computed from the finger's path; the check below makes sure
        // that the list really is off its limit.
        const double released = s.table.scrollPosition();
        ASSERT_NE(released, c.limit) << c.rows;
        const double started = s.watch.now();
        s.t.up(100, c.fingerTo);
        s.watch.expect({ { "content y", property(s.table.content(), &D::y), released, c.limit, 500, outQuad } }, started);
    }
}

TEST(TableMotion, ADeletedRowSlidesOutIn500msInQuadThenTheRowsBelowGlideUpIn500msOutQuad)
{
    Table s(4);
    TableRowView* second = s.table.row(2)->view.get();
    TableRowView* third = s.table.row(3)->view.get();
    TableRowView* fourth = s.table.row(4)->view.get();
    // Rows are 50 apart, so row n starts at (n - 1) × 50: the third at 100, the fourth at 150.
    // Once the second is gone, each has 50 to climb.
    ASSERT_EQ(third->y, 100);
    double started = s.watch.now();
    s.table.deleteRow(2);
    // The row's cells span 310 units: it slides half of that to the left.
    s.watch.expect({ { "deleted row x", property(*second, &D::x), 0, -155, 500, inQuad, true } }, started);
    // By the end of the slide the row was reported exactly once. Only the pointer is compared, the
    // view is not touched.
    EXPECT_EQ(s.removed, (std::vector<TableRowView*> { second }));

    started = s.watch.lastFrame(); // the slide's last step started the glide
    s.watch.expect({ { "third row y", property(*third, &D::y), 100, 50, 500, outQuad }, { "fourth row y", property(*fourth, &D::y), 150, 100, 500, outQuad } }, started);
}

// ---- Option sheets -----------------------------------------------------------------------------

namespace {

// The labels count up from "Dzień 0", the text by which the tests find the sheet: its parent is
// the row, and the row's parent the sheet.
Value days(int count, const std::string& style)
{
    Value items = Value::array();
    for (int i = 0; i < count; ++i)
        items.push_back({ { "visibleName", "Dzień " + std::to_string(i) }, { "name", "day" + std::to_string(i) }, { "style", style } });
    return items;
}

}

TEST(SheetMotion, OnIosTheSheetSlidesUpIn400msInOutQuadOverADarkeningScreenAndBackDown)
{
    kalvo::testing::TestApp app;
    MotionWatch watch(app.engine());
    auto& owner = app.t->display().newGroup(*app.popups);
    double started = watch.now() + 1; // built by autoStart
    app.director().buildCustom({ .moduleName = "native_options", .customId = "native_options", .params = { { "data", days(3, "inactive_ios") } }, .group = &owner });
    app.advance(1);
    View* view = app.director().customView("native_options");
    ASSERT_TRUE(view);
    auto& backdrop = view->child(0);
    auto* sheet = textIn(*view, "Dzień 0")->parent()->parent();
    // Three rows of 30: the sheet's bottom edge comes up from 90 below the screen's.
    watch.expect({ { "sheet y", property(*sheet, &D::y), 480 + 90, 480, 400, inOutQuad }, { "darkening", property(backdrop, &D::alpha), 0, 0.5, 400 } }, started);

    started = watch.now();
    // The open sheet covers 390 to 480, so 435 is the middle of its second row.
    app.tap(160, 480 - 45);
    // The darkening is gone after 300 ms, before the sheet has left at 400. The final `true`
    // stands on tracks whose object goes away with the motion.
    watch.expect({ { "sheet y", property(*sheet, &D::y), 480, 480 + 90, 400, inOutQuad, true }, { "darkening", property(backdrop, &D::alpha), 0.5, 0, 300, nullptr, true } }, started);
    EXPECT_FALSE(app.director().customView("native_options"));
}

TEST(SheetMotion, OnAndroidTheSheetPopsUpIn100msInOutQuadAndFadesOutIn100)
{
    // At 30 a row these are 90 and 360 high, against a half screen of 240.
    for (int rows : { 3, 12 }) { // a small menu, and one taller than half the screen that scrolls
        SCOPED_TRACE(rows);
        kalvo::testing::TestApp app(kalvo::testing::android());
        MotionWatch watch(app.engine());
        auto& owner = app.t->display().newGroup(*app.popups);
        double started = watch.now() + 1;
        app.director().buildCustom({ .moduleName = "native_options", .customId = "native_options", .params = { { "data", days(rows, "inactive_android") }, { "xPos", 60 } }, .group = &owner });
        app.advance(1);
        View* view = app.director().customView("native_options");
        ASSERT_TRUE(view);
        auto& sheet = *textIn(*view, "Dzień 0")->parent()->parent();
        std::vector<Track> opening, closing;
        // Only the tall sheet has a scroll container. The row count is asserted in both branches,
        // so a sheet that took the wrong form fails the test.
        if (auto* scroll = childOf<ScrollContainer>(*view)) {
            ASSERT_EQ(rows, 12);
            // In the tall form the container and the sheet inside it both fade, and nothing is
            // scaled.
            for (D* faded : { static_cast<D*>(scroll), static_cast<D*>(&sheet) }) {
                opening.push_back({ "alpha", property(*faded, &D::alpha), 0, 1, 100, inOutQuad });
                closing.push_back({ "alpha", property(*faded, &D::alpha), 1, 0, 100, inOutQuad, true });
            }
            EXPECT_EQ(sheet.xScale, 1);
        } else {
            ASSERT_EQ(rows, 3);
            auto* shadow = childOf<RoundedRect>(*view);
            ASSERT_TRUE(shadow);
            // The shadow is a separate object beside the sheet, so it has to grow and fade in
            // along with it.
            for (D* popping : { static_cast<D*>(&sheet), static_cast<D*>(shadow) }) {
                opening.push_back({ "alpha", property(*popping, &D::alpha), 0, 1, 100, inOutQuad });
                opening.push_back({ "xScale", property(*popping, &D::xScale), 0.9, 1, 100, inOutQuad });
                opening.push_back({ "yScale", property(*popping, &D::yScale), 0.9, 1, 100, inOutQuad });
                closing.push_back({ "alpha", property(*popping, &D::alpha), 1, 0, 100, inOutQuad, true });
            }
            // On closing only the sheet shrinks; the shadow just fades, so it gets no scale
            // tracks.
            closing.push_back({ "sheet xScale", property(sheet, &D::xScale), 1, 0.9, 100, inOutQuad, true });
            closing.push_back({ "sheet yScale", property(sheet, &D::yScale), 1, 0.9, 100, inOutQuad, true });
        }
        watch.expect(opening, started);
        EXPECT_EQ(view->child(0).alpha, 0); // the screen is not darkened

        started = watch.now();
        // Closed through its hook and not by a tap, so no row is chosen.
        app.director().fireCustom("native_options", "closeScene");
        watch.expect(closing, started);
        EXPECT_FALSE(app.director().customView("native_options"));
    }
}

TEST(SheetMotion, ThePopupFormSlidesOrPopsAsItsPlatformDoesAndGoesTheSameWay)
{
    for (bool ios : { true, false }) {
        SCOPED_TRACE(ios ? "ios" : "android");
        kalvo::testing::TestApp app(ios ? kalvo::testing::iPhone() : kalvo::testing::android());
        MotionWatch watch(app.engine());
        std::vector<std::optional<Value>> results;
        double started = watch.now() + 1;
        // No rows are passed in; the popup brings its own, with "Kasuj" at the top and "Anuluj"
        // among them.
        app.director().openPopup({ .moduleName = "native_options", .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
        app.advance(1);
        View& view = *app.director().topPopup();
        auto& rows = *textIn(view, "Anuluj")->parent()->parent();
        // The backdrop is the sibling directly below the rows, so it is found by its place
        // relative to them.
        auto& backdrop = view.child(static_cast<size_t>(view.indexOf(rows) - 1));
        if (ios) {
            // Three rows of 50 come up from below the screen's bottom edge.
            watch.expect({ { "rows y", property(rows, &D::y), 480 + 150, 480, 400, inOutQuad }, { "darkening", property(backdrop, &D::alpha), 0, 0.5, 400 } }, started);
        } else {
            watch.expect({ { "rows alpha", property(rows, &D::alpha), 0, 1, 100, inOutQuad }, { "rows xScale", property(rows, &D::xScale), 0.9, 1, 100, inOutQuad },
                             { "rows yScale", property(rows, &D::yScale), 0.9, 1, 100, inOutQuad }, { "darkening", property(backdrop, &D::alpha), 0, 0.5, 100 } },
                started);
            EXPECT_EQ(rows.y, 240 + 80);
        }

        started = watch.now();
        // The group's y is its bottom edge and its three rows are 50 high, so the top one lies 150
        // to 100 above it, with its middle at 125. That is 355 on iOS and 195 on Android.
        app.tap(160, rows.y - 125); // "Kasuj", the top row
        if (ios) {
            watch.expect({ { "rows y", property(rows, &D::y), 480, 480 + 150, 400, inOutQuad, true }, { "darkening", property(backdrop, &D::alpha), 0.5, 0, 400, inOutQuad, true } }, started);
        } else {
            watch.expect({ { "rows alpha", property(rows, &D::alpha), 1, 0, 100, inOutQuad, true }, { "rows xScale", property(rows, &D::xScale), 1, 0.9, 100, inOutQuad, true },
                             { "rows yScale", property(rows, &D::yScale), 1, 0.9, 100, inOutQuad, true }, { "darkening", property(backdrop, &D::alpha), 0.5, 0, 100, nullptr, true } },
                started);
        }
        // The callback must have come exactly once, with the value of the tapped row.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], Value("delete"));
    }
}

TEST(LoaderMotion, TheBannerRisesIn1000msInOutQuadAndSinksTheSameWayTwoSecondsAfterItsOutcome)
{
    kalvo::testing::TestApp app;
    MotionWatch watch(app.engine());
    auto& layer = app.t->display().newGroup(app.t->stage());
    const double started = watch.now() + 1; // by autoStart
    app.director().buildCustom({ .moduleName = "loader", .customId = "loader", .group = &layer });
    // The banner exists as soon as it is built; only its rise waits for the next millisecond, so
    // the clock need not move first.
    View* loader = app.director().customView("loader");
    ASSERT_TRUE(loader);
    watch.expect({ { "banner y", property(*loader, &D::y), 100, 0, 1000, inOutQuad } }, started);
    // Taken before the outcome is told, because the two seconds of waiting count from that moment;
    // the track then starts 2000 ms later.
    const double told = watch.now();
    app.director().fireCustom("loader", "closeScene", "skanowanie zakończone");
    watch.expect({ { "banner y", property(*loader, &D::y), 0, 100, 1000, inOutQuad, true } }, told + 2000);
    // When the banner has sunk it removes itself, with no further call.
    EXPECT_FALSE(app.director().customView("loader"));
}
