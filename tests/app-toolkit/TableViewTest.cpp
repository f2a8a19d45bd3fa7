#include "app/libs/core/widget_tableview.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace kalvo;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

struct TableViewTest : ::testing::Test {
    TestEngine t;
    std::vector<std::string> events; // "press 2", "release 2", "swipeLeft", ...
    std::vector<TableRowView*> rendered;
    std::vector<TableRowView*> removed;
    TableView* table = nullptr;

    TableViewOptions options(double rowTouchDelay = 110)
    {
        return {
            .top = 40,
            .height = 400,
            .rowTouchDelay = rowTouchDelay,
            .horizontalScrollDisabled = true,
            .backgroundColor = { 0.9f, 0.9f, 0.9f, 1 },
            .onRowRender = [this](const RowEvent& e) { rendered.push_back(e.row); },
            .onRowRemove = [this](const RowEvent& e) { removed.push_back(e.row); },
            .onRowTouch = [this](const RowTouchEvent& e) {
                std::string line(rowTouchPhaseName(e.phase));
                if (e.row)
                    line += " " + std::to_string(e.row->index);
                events.push_back(line);
            },
        };
    }

    // Rows 40 high with the default gap of 10: row i spans screen y 40 + 50 (i - 1) to +40.
    TableView& make(int rows, TableViewOptions o)
    {
        table = &newTableView(t.engine(), t->stage(), std::move(o));
        for (int i = 0; i < rows; ++i)
            table->insertRow();
        t.advance(frame);
        return *table;
    }
    TableView& make(int rows, double rowTouchDelay = 110) { return make(rows, options(rowTouchDelay)); }

    static double rowCentreY(int index) { return 40 + 50 * (index - 1) + 20; }

    void moveInFrames(double x0, double y0, double x1, double y1, int frames)
    {
        for (int i = 1; i <= frames; ++i) {
            t.advance(frame);
            t.move(x0 + (x1 - x0) * i / frames, y0 + (y1 - y0) * i / frames);
        }
    }
};

}

TEST_F(TableViewTest, RowsGetViewsOnlyNearTheVisibleArea)
{
    auto& tv = make(200);
    // Render window: centre + h > 0 and centre - 2h < 400, with h = 40: row 10 (centre 470) in.
    EXPECT_TRUE(tv.row(10)->view);
    EXPECT_FALSE(tv.row(11)->view);
    EXPECT_EQ(rendered.size(), 10u);
    EXPECT_EQ(tv.returnAllVisibleRows().size(), 10u);
    auto* cell = dynamic_cast<TableCell*>(&tv.row(1)->view->child(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->name, "CELL 1");
    EXPECT_EQ(cell->x, 5);
    EXPECT_EQ(cell->localBounds().width(), 310);

    tv.content().y = -1000; // row 21 at the top
    t.advance(frame);
    EXPECT_FALSE(tv.row(1)->view);
    EXPECT_EQ(removed.size(), 10u);
    EXPECT_TRUE(tv.row(21)->view);
    EXPECT_EQ(tv.row(1)->status, RowStatus::notRendered);
}

TEST_F(TableViewTest, ARestingTouchPressesAfterTheDelayAndReleasesWithoutATap)
{
    make(5);
    t.down(100, rowCentreY(2));
    t.advance(100);
    EXPECT_TRUE(events.empty());
    t.advance(20);
    EXPECT_EQ(events, (std::vector<std::string> { "press 2" }));
    t.up(100, rowCentreY(2)); // the platform's tap follows the release and is ignored
    EXPECT_EQ(events, (std::vector<std::string> { "press 2", "release 2" }));

    events.clear();
    t.advance(500);
    t.tap(100, rowCentreY(3)); // too short to press: a plain tap
    EXPECT_EQ(events, (std::vector<std::string> { "tap 3" }));
}

TEST_F(TableViewTest, MovingTwentyUnitsCancelsThePressAndScrollsWithoutRelease)
{
    auto& tv = make(30, 1);
    t.down(100, rowCentreY(3));
    t.advance(frame);
    ASSERT_EQ(events, (std::vector<std::string> { "press 3" }));
    moveInFrames(100, rowCentreY(3), 100, rowCentreY(3) + 25, 5);
    t.up(100, rowCentreY(3) + 25);
    EXPECT_EQ(events, (std::vector<std::string> { "press 3", "cancelled 3" }));
    EXPECT_GT(tv.scrollPosition(), 0); // dragged down past the top
    t.advance(500 + frame);
    EXPECT_EQ(tv.scrollPosition(), 0);
}

TEST_F(TableViewTest, ASidewaysMoveAfterAPressCancelsItAndSwipesLeft)
{
    make(3, 1);
    const double y = rowCentreY(1);
    t.down(200, y);
    t.advance(frame);
    moveInFrames(200, y, 140, y + 10, 6);
    t.up(140, y + 10);
    EXPECT_EQ(events, (std::vector<std::string> { "press 1", "cancelled 1", "swipeLeft 1" }));

    events.clear();
    t.advance(600);
    t.down(100, y);
    t.move(125, y); // out of the initial phase before any frame could press
    moveInFrames(125, y, 170, y, 3);
    t.up(170, y);
    EXPECT_EQ(events, (std::vector<std::string> { "swipeRight 1" }));
}

TEST_F(TableViewTest, AQuickFlickFlingsWithFrictionAndATouchDuringItOnlyStopsIt)
{
    auto& tv = make(200);
    t.drag(100, 400, 100, 250, 100); // 150 up in 100 ms
    ASSERT_TRUE(tv.motion().isFlinging());
    const double speed = tv.motion().speed();
    EXPECT_LT(speed, -1);
    t.advance(frame);
    EXPECT_NEAR(tv.motion().speed(), speed * MomentumScrolling::friction, 1e-9);

    t.advance(200);
    ASSERT_TRUE(tv.motion().isFlinging());
    const double x = 100, y = 200;
    t.down(x, y);
    const double stoppedAt = tv.scrollPosition();
    t.advance(300);
    t.up(x, y);
    EXPECT_TRUE(events.empty()); // no press, no release, no tap
    EXPECT_EQ(tv.scrollPosition(), stoppedAt);
    EXPECT_FALSE(tv.motion().isFlinging());
}

TEST_F(TableViewTest, ASlowDragDoesNotFlingAndAShortListGlidesBackAtHalfSpeed)
{
    auto& tv = make(3, TableViewOptions { options() });
    t.drag(100, 300, 100, 100, 600); // the whole list is shorter than the table
    EXPECT_FALSE(tv.motion().isFlinging());
    // The first 16.7 units of the finger rest in the touch's initial phase; the first step of
    // 5.6 leaves the limit at full speed, the rest follows at half speed.
    EXPECT_NEAR(tv.scrollPosition(), -(200.0 / 36 + (200 - 4 * 200.0 / 36) / 2), 1e-9);
    t.advance(250);
    EXPECT_LT(tv.scrollPosition(), -10);
    t.advance(250 + frame);
    EXPECT_EQ(tv.scrollPosition(), 0);
}

TEST_F(TableViewTest, DeletingARowSlidesItOutThenClosesTheGapAndRenumbers)
{
    auto& tv = make(3);
    TableRowView* second = tv.row(2)->view.get();
    TableRowView* third = tv.row(3)->view.get();
    tv.content().y = 6; // as left by a glide that has not finished
    bool done = false;
    tv.deleteRow(2, [&] { done = true; });
    EXPECT_EQ(tv.rowCount(), 2u);

    t.advance(250);
    EXPECT_LT(second->x, 0);
    EXPECT_GT(second->x, -160);
    EXPECT_TRUE(removed.empty());
    t.advance(250 + frame);
    ASSERT_TRUE(done);
    EXPECT_EQ(removed, (std::vector<TableRowView*> { second }));
    EXPECT_EQ(tv.row(2)->view.get(), third);
    EXPECT_EQ(third->index, 2);
    EXPECT_EQ(third->id, 2);
    EXPECT_EQ(tv.scrollPosition(), 0); // shorter than the table: back at the top limit
    t.advance(500 + frame);
    EXPECT_EQ(third->y, 50);

    t.tap(100, rowCentreY(2));
    EXPECT_EQ(events.back(), "tap 2");
}

TEST_F(TableViewTest, DeleteRowRefusesMissingAndCategoryRowsAndAMovingList)
{
    auto& tv = make(0);
    tv.insertRow({ .rowHeight = 56, .isCategory = true });
    for (int i = 0; i < 100; ++i)
        tv.insertRow();
    t.advance(frame);

    tv.deleteRow(102);
    EXPECT_TRUE(t->console().contains("WARNING: deleteRow( 102 ) - Row does not exist"));
    tv.deleteRow(1);
    EXPECT_TRUE(t->console().contains("Warning: deleting categories is not supported"));
    t.drag(100, 400, 100, 250, 100);
    tv.deleteRow(5);
    EXPECT_TRUE(t->console().contains("Warning: A row cannot be deleted whilst the tableView is scrolling"));
    EXPECT_EQ(tv.rowCount(), 101u);
}

TEST_F(TableViewTest, ACategoryDraggedAboveTheTopStaysPinnedAsACopy)
{
    auto o = options(1);
    o.topPadding = 1; // at the top limit the category's edge lies below the table's
    auto& tv = make(0, std::move(o));
    tv.insertRow({ .rowHeight = 56, .isCategory = true });
    for (int i = 0; i < 40; ++i)
        tv.insertRow();
    t.advance(frame);
    TableRowView* header = tv.row(1)->view.get();
    ASSERT_TRUE(header);
    EXPECT_FALSE(tv.pinnedHeader());

    t.drag(100, 300, 100, 200, 1000, /*lift=*/false);
    TableRowView* copy = tv.pinnedHeader();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(header->isVisible);
    EXPECT_EQ(copy->y + copy->parent()->y, 0);
    ASSERT_EQ(std::count_if(rendered.begin(), rendered.end(), [](auto* v) { return v->isCategory; }), 2);
    EXPECT_NE(std::find(rendered.begin(), rendered.end(), copy), rendered.end());
    EXPECT_TRUE(copy->isPinnedCopy);
    EXPECT_EQ(copy->params, tv.row(1)->params);
    EXPECT_TRUE(events.empty()); // a touch on empty space or a category never presses

    // A touch on the pinned copy reaches nothing below it.
    t.up(100, 200);
    t.advance(600);
    events.clear();
    t.down(100, 60);
    t.advance(100);
    t.up(100, 60);
    EXPECT_TRUE(events.empty());

    t.drag(100, 200, 100, 390, 1000);
    t.advance(600);
    EXPECT_FALSE(tv.pinnedHeader());
    EXPECT_TRUE(header->isVisible);
}

TEST_F(TableViewTest, UpdateRowAndReloadDataDrawRowsAgainOnTheNextFrame)
{
    auto& tv = make(50);
    TableRowView* old = tv.row(2)->view.get();
    tv.updateRow(2, makeRowParams(std::string("renamed")));
    EXPECT_EQ(removed, (std::vector<TableRowView*> { old }));
    EXPECT_FALSE(tv.row(2)->view);
    t.advance(frame);
    ASSERT_TRUE(tv.row(2)->view);
    EXPECT_EQ(*rowParams<std::string>(tv.row(2)->view->params), "renamed");

    tv.updateRow(40, makeRowParams(std::string("far")));
    EXPECT_TRUE(t->console().contains("No update because row is out of bounds"));
    EXPECT_EQ(*rowParams<std::string>(tv.row(40)->params), "far");
    tv.updateRow(51, {});
    EXPECT_TRUE(t->console().contains("Warning: UpdateRow: incorrect row index"));

    removed.clear();
    rendered.clear();
    tv.reloadData();
    EXPECT_EQ(removed.size(), 10u);
    t.advance(frame);
    EXPECT_EQ(rendered.size(), 10u);
}

TEST_F(TableViewTest, FinalizeStopsTheFrameWorkAndRemovesTheHeader)
{
    auto& tv = make(0);
    tv.insertRow({ .rowHeight = 56, .isCategory = true });
    for (int i = 0; i < 30; ++i)
        tv.insertRow();
    t.advance(frame);
    tv.content().y = -100;
    t.advance(frame);
    ASSERT_TRUE(tv.pinnedHeader());

    const size_t renderedBefore = rendered.size();
    tv._finalize();
    EXPECT_FALSE(tv.pinnedHeader());
    EXPECT_EQ(tv.numChildren(), 2u); // background and content
    tv.content().y = -800;
    t.advance(10 * frame);
    EXPECT_EQ(rendered.size(), renderedBefore);
    t.down(100, 200);
    t.advance(500);
    t.up(100, 200);
    EXPECT_TRUE(events.empty());
}

TEST_F(TableViewTest, AHookMayDestroyTheTable)
{
    auto o = options(1);
    o.onRowTouch = [this](const RowTouchEvent& e) {
        if (e.phase == RowTouchPhase::press)
            table->removeSelf();
    };
    make(5, std::move(o));
    t.down(100, rowCentreY(1));
    t.advance(3 * frame);
    t.up(100, rowCentreY(1));
    EXPECT_EQ(t->stage().numChildren(), 0u);

    // Drawing the pinned copy of a category is the last thing a frame hands to a hook.
    o = options();
    o.onRowRender = [this](const RowEvent& e) {
        if (e.row->isPinnedCopy)
            table->removeSelf();
    };
    make(0, std::move(o));
    table->insertRow({ .rowHeight = 56, .isCategory = true });
    table->insertRow();
    t.advance(3 * frame);
    EXPECT_EQ(t->stage().numChildren(), 0u);
}

// A table asks for frames only while it has work for them, so a still one lets the loop sleep:
// a flung table keeps them coming until its speed has died away, a held touch and a row that
// slides out until they end, a new row until it is drawn.
TEST_F(TableViewTest, ATableAtRestWantsNoFramesAndAFlungOneWantsThemUntilItStops)
{
    Scheduler& scheduler = t.engine().scheduler();
    auto& tv = make(200);
    t.advance(frame);
    EXPECT_FALSE(scheduler.wantsFrame());

    t.drag(100, 400, 100, 250, 100);
    ASSERT_TRUE(tv.motion().isFlinging());
    int frames = 0;
    for (; tv.motion().isFlinging() && frames < 1000; ++frames) {
        ASSERT_TRUE(scheduler.wantsFrame()) << "frame " << frames;
        t.advance(frame);
    }
    // About 1.5 units a ms falls below 0.01 at 0.972 a frame only after some 170 frames.
    EXPECT_GT(frames, 150);
    EXPECT_LT(frames, 200);
    const double stoppedAt = tv.scrollPosition();
    EXPECT_LT(stoppedAt, -1000);
    t.advance(frame);
    EXPECT_FALSE(scheduler.wantsFrame());
    EXPECT_EQ(tv.scrollPosition(), stoppedAt);

    t.down(100, 200);
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(scheduler.wantsFrame());
        t.advance(frame);
    }
    t.up(100, 200);
    t.advance(2 * frame);
    EXPECT_FALSE(scheduler.wantsFrame());

    const int firstShown = tv.returnAllVisibleRows().front()->index;
    tv.deleteRow(firstShown);
    for (double ms = 0; ms < 2 * TableView::deleteMs - frame; ms += frame) {
        EXPECT_TRUE(scheduler.wantsFrame()) << ms;
        t.advance(frame);
    }
    t.advance(3 * frame);
    EXPECT_FALSE(scheduler.wantsFrame());
    EXPECT_EQ(tv.rowCount(), 199u);

    auto& shortList = make(0);
    EXPECT_FALSE(scheduler.wantsFrame());
    shortList.insertRow();
    EXPECT_TRUE(scheduler.wantsFrame());
    t.advance(frame);
    EXPECT_TRUE(shortList.row(1)->view);
    t.advance(frame);
    EXPECT_FALSE(scheduler.wantsFrame());
}

// On the real loop's path, where frames come only while something wants them, a fling runs
// frame for frame as when every frame comes, and the rows it brings in are drawn the same.
TEST_F(TableViewTest, AFlingOnTheSleepingLoopMovesAsOnEveryFrame)
{
    auto flingAndStop = [this](bool sleeping) {
        TestEngine engine;
        std::vector<int> drawn;
        auto o = options();
        o.onRowRender = [&drawn](const RowEvent& e) { drawn.push_back(e.row->index); };
        auto& tv = newTableView(engine.engine(), engine->stage(), std::move(o));
        for (int i = 0; i < 200; ++i)
            tv.insertRow();
        engine.advance(frame);
        engine.drag(100, 400, 100, 250, 100);
        std::vector<double> positions;
        const double end = engine.clock().nowMs() + 4000;
        Scheduler& scheduler = engine.engine().scheduler();
        while (engine.clock().nowMs() < end) {
            if (!sleeping) {
                engine.advance(frame);
            } else {
                const double next = scheduler.nextWakeMs();
                if (!(next <= end))
                    break;
                engine.clock().setNowMs(std::max(engine.clock().nowMs(), next));
                scheduler.runDue();
            }
            if (positions.empty() || positions.back() != tv.scrollPosition())
                positions.push_back(tv.scrollPosition());
        }
        return std::pair { positions, drawn };
    };
    const auto everyFrame = flingAndStop(false);
    const auto sleeping = flingAndStop(true);
    EXPECT_GT(everyFrame.first.size(), 150u);
    EXPECT_EQ(sleeping.first, everyFrame.first);
    EXPECT_EQ(sleeping.second, everyFrame.second);
}

TEST_F(TableViewTest, AScaleGivenToTheTableIsUndoneOnTheNextFrame)
{
    for (double scale : { 0.5, 1.0, 2.0 }) {
        auto& tv = make(3);
        tv.xScale = scale;
        tv.yScale = 1;
        t.advance(frame);
        EXPECT_EQ(tv.xScale, 1) << scale;
        tv.yScale = scale;
        t.advance(frame);
        EXPECT_EQ(tv.yScale, 1) << scale;
        tv.removeSelf();
    }
}
