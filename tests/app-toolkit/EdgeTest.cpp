// The toolkit's thresholds just below, at and just above them: the table view's swipe
// distance, row-touch slop and flick window; where a tall Android sheet moves up.
#include "app/libs/core/widget_tableview.h"
#include "engine/native/Native.h"
#include "engine/testing/TestEngine.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace kalvo;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

// Rows 40 high, 10 apart, from y 40; rows pressed after 1 ms; the row events as "<phase> <index>".
struct Rows {
    TestEngine t;
    std::vector<std::string> events;
    TableView& table;

    explicit Rows(int count)
        : table(newTableView(t.engine(), t->stage(),
              { .top = 40, .height = 400, .rowTouchDelay = 1, .horizontalScrollDisabled = true, .backgroundColor = { 0.9f, 0.9f, 0.9f, 1 }, .onRowTouch = [this](const RowTouchEvent& e) {
                   events.push_back(std::string(rowTouchPhaseName(e.phase)) + (e.row ? " " + std::to_string(e.row->index) : ""));
               } }))
    {
        for (int i = 0; i < count; ++i)
            table.insertRow();
    }
    // The finger from (x, y) by (dx, dy) in frames of at most 10 units, then lifted.
    void stroke(double x, double y, double dx, double dy)
    {
        t.advance(frame); // the rows drawn
        t.down(x, y);
        t.advance(frame);
        const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)) / 10)));
        for (int i = 1; i <= steps; ++i) {
            t.advance(frame);
            t.move(x + dx * i / steps, y + dy * i / steps);
        }
        t.up(x + dx, y + dy);
    }
};

}

TEST(TableEdge, ASwipeIsASidewaysMoveOfMoreThan50Units)
{
    struct Case {
        double dx;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases {
        { -50, { "press 1", "cancelled 1" } },
        { -51, { "press 1", "cancelled 1", "swipeLeft 1" } },
        { 50, { "press 1", "cancelled 1" } },
        { 51, { "press 1", "cancelled 1", "swipeRight 1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Rows s(3);
        s.stroke(160, 60, c.dx, 0);
        EXPECT_EQ(s.events, c.events);
    }
}

TEST(TableEdge, APressedRowIsCancelledByAMoveOf20UnitsOrMore)
{
    struct Case {
        double dx, dy;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases {
        { 19.5, 0, { "press 1", "release 1" } },
        { 20, 0, { "press 1", "cancelled 1" } },
        { 0, 19.5, { "press 1", "release 1" } },
        { 0, 20, { "press 1", "cancelled 1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        Rows s(3);
        s.stroke(160, 60, c.dx, c.dy);
        EXPECT_EQ(s.events, c.events);
    }
}

TEST(TableEdge, OnlyAFlickReleasedWithin250msOfItsStartFlings)
{
    for (double released : { 249.0, 250.0, 251.0 }) {
        SCOPED_TRACE(released);
        Rows s(200);
        // At time 0, so that the times compare exactly. Out of the touch's initial phase with
        // the first move, so the window counts from the touch.
        s.t.down(100, 400);
        s.t.move(100, 370);
        double elapsed = 0;
        for (; elapsed + 10 <= released; elapsed += 10) {
            s.t.advance(10);
            s.t.move(100, 370 - elapsed - 10);
        }
        s.t.advance(released - elapsed);
        s.t.up(100, 370 - released);
        EXPECT_EQ(s.table.motion().isFlinging(), released <= 250);
    }
}

TEST(SheetEdge, ATallAndroidSheetMovesUpHalfAScreenOnlyWhenItWouldPassTheBottom)
{
    struct Case {
        double yPos;
        double top; // the scroll container's top edge
    };
    // 12 rows of 30 on a 480-high screen: a container 240 high from y, unless y + 240 > 480.
    for (const Case& c : { Case { 239, 239 }, Case { 240, 240 }, Case { 241, 1 } }) {
        SCOPED_TRACE(c.yPos);
        kalvo::testing::TestApp app(kalvo::testing::android());
        Value items = Value::array();
        for (int i = 0; i < 12; ++i)
            items.push_back({ { "visibleName", "Dzień " + std::to_string(i) }, { "style", "inactive_android" } });
        auto& owner = app.t->display().newGroup(*app.popups);
        app.director().buildCustom({ .moduleName = "native_options", .customId = "native_options", .params = { { "data", items }, { "xPos", 60 }, { "yPos", c.yPos } }, .group = &owner });
        app.advance(200);
        ScrollContainer* scroll = nullptr;
        for (auto& child : app.director().customView("native_options")->children())
            scroll = scroll ? scroll : dynamic_cast<ScrollContainer*>(child.get());
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->y, c.top);
    }
}
