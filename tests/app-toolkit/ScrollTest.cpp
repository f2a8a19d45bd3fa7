/*
 * Checks the scroll view's dragging, coasting, spring back, scroll bars and item grid against a
 * test engine whose clock moves by explicit advances. Touch tests build a view with a plain
 * rectangle as content, feed it touch events frame by frame and read its position and velocity in
 * between. Grid tests instead set buildItem and removeItem before listSetup, which starts the
 * timed building, and record the calls. The last tests end a view through cleanUp or by destroying
 * its parent and expect its bars and timers to go with it.
 */
#include "app/libs/core/scroll.h"
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;
using kalvo::ScrollOptions;
using kalvo::ScrollView;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

struct ScrollTest : ::testing::Test {
    TestEngine t;
    // Read from the engine, so t has to be declared before W and H.
    double W = t->display().contentWidth();
    double H = t->display().contentHeight();

    // A view whose content is an undrawn, touchable rectangle of width × height from (0, 0),
    // as the screens make it.
    ScrollView& makeView(double width, double height, ScrollOptions options = {})
    {
        auto& view = kalvo::newScrollView(t.engine(), t->stage(), options);
        auto& extent = t->display().newRect(view, width / 2, height / 2, width, height);
        extent.isVisible = false;
        // An invisible rectangle would otherwise take no touches; it also gives the view its
        // content size.
        extent.isHitTestable = true;
        // Comes after the rectangle is in, because the bars depend on the size of the content.
        view.updateScrollBars();
        return view;
    }

    // Moves of one frame each, without lifting.
    void moveBy(double& fx, double& fy, double dx, double dy)
    {
        // Time passes before the move, so each event falls in a frame of its own. fx and fy are
        // updated in place, and the next call goes on from there.
        t.advance(frame);
        fx += dx;
        fy += dy;
        t.move(fx, fy);
    }
};

}

TEST_F(ScrollTest, DiagonalDragMovesOneAxisPerEventWeighedByWidthAndHeight)
{
    auto& view = makeView(3 * W, 3 * H, { .enableHorizontal = true });
    // An axis without a bar does not move, so both bars are needed for the choice between the axes
    // to mean something.
    ASSERT_TRUE(view.hScrollBar && view.vScrollBar);
    double fx = 200, fy = 300;
    t.down(fx, fy);

    struct Step {
        double dx, dy;
        bool horizontal; // which axis the event moves
    };
    // 10 × 320 < 8 × 480: the vertical axis wins although the finger moved further sideways;
    // 6 × 320 = 4 × 480 is a tie, which goes to the vertical axis too.
    const Step steps[] = { { -10, -8, false }, { -13, -8, true }, { -6, -4, false }, { -9, -2, true } };
    for (const Step& step : steps) {
        const double x0 = view.x, y0 = view.y;
        moveBy(fx, fy, step.dx, step.dy);
        if (step.horizontal) {
            EXPECT_EQ(view.x, x0 + step.dx);
            EXPECT_EQ(view.y, y0);
            // The losing axis reports no movement at all, not a small remainder.
            EXPECT_EQ(view.deltaY, 0);
        } else {
            EXPECT_EQ(view.x, x0);
            EXPECT_EQ(view.y, y0 + step.dy);
            EXPECT_EQ(view.deltaX, 0);
        }
    }
}

TEST_F(ScrollTest, AnAxisWithoutBarOrSidewaysPermissionNeverMoves)
{
    // The height fits on the screen, so there is no vertical bar either.
    auto& view = makeView(3 * W, H / 2); // wide but horizontal not enabled, short
    EXPECT_FALSE(view.hScrollBar);
    EXPECT_FALSE(view.vScrollBar);
    t.drag(200, 200, 20, 20, 100);
    t.advance(2000);
    EXPECT_EQ(view.x, 0);
    EXPECT_EQ(view.y, 0);
}

TEST_F(ScrollTest, DraggingPastTheTopMovesAtHalfSpeedAndSpringsBackIn400ms)
{
    // With a top of 40 the view rests at y = 40, not at 0.
    auto& view = makeView(W, 3 * H, { .top = 40 });
    double fx = 100, fy = 200;
    t.down(fx, fy);
    moveBy(fx, fy, 0, 10); // starts at the end: full step
    EXPECT_EQ(view.y, 50);
    moveBy(fx, fy, 0, 10);
    moveBy(fx, fy, 0, 10);
    // Already past the end, the two moves of 10 count 5 each: 50 + 5 + 5.
    EXPECT_EQ(view.y, 60);
    // The side view follows the content, also while it is past the end.
    EXPECT_EQ(view.sideView().y, 60);

    t.advance(500); // the finger rests: nothing snaps back while it is down
    EXPECT_EQ(view.y, 60);
    t.up(fx, fy);
    t.advance(frame);
    EXPECT_TRUE(view.tween.isActive());
    t.advance(200);
    // The way back is 20 units, from 60 to 40; it is more than half done but not finished.
    EXPECT_GT(view.y, 40);
    EXPECT_LT(view.y, 50);
    t.advance(200 + frame);
    EXPECT_EQ(view.y, 40);
    EXPECT_EQ(view.sideView().y, 40);
    EXPECT_FALSE(view.isCoasting());
}

TEST_F(ScrollTest, AFlingSlowsByTheFrictionAndStopsBelowTheRestThreshold)
{
    auto& view = makeView(W, 40 * H);
    t.drag(100, 400, 100, 300, 100); // 100 units up in 6 frames
    const double v0 = view.velocityY;
    // Negative means upwards; 100 units in 100 ms is about one unit per millisecond.
    ASSERT_LT(v0, -0.5);

    t.advance(frame);
    // Each frame of coasting keeps nine tenths of the velocity, so two frames leave 0.9 × 0.9 =
    // 0.81.
    EXPECT_NEAR(view.velocityY, v0 * 0.9, 1e-9);
    t.advance(frame);
    EXPECT_NEAR(view.velocityY, v0 * 0.81, 1e-9);

    ASSERT_TRUE(t->scheduler().advanceUntil([&] { return !view.isCoasting(); }, 5000));
    EXPECT_EQ(view.velocityY, 0);
    // Coasting ends on a whole unit, so the content does not rest between two positions.
    EXPECT_EQ(view.y, std::floor(view.y));
    const double rest = view.y;
    // The drag itself accounts for 100 units; the coasting must have added more than another 100.
    EXPECT_LT(rest, -200);
    t.advance(1000);
    EXPECT_EQ(view.y, rest);
}

TEST_F(ScrollTest, HoldingStillBeforeReleaseKeepsTheLastMeasuredVelocity)
{
    auto& view = makeView(W, 40 * H);
    t.drag(100, 400, 100, 300, 100, /*lift=*/false);
    const double measured = view.velocityY;
    ASSERT_LT(measured, -0.5);
    t.advance(600);
    t.up(100, 300);
    // Resting the finger for 600 ms produces no move event, and the release does not reset the
    // velocity either.
    EXPECT_EQ(view.velocityY, measured);
    const double y0 = view.y;
    t.advance(frame);
    EXPECT_LT(view.y, y0 - 5);
}

TEST_F(ScrollTest, AFlingPastTheEndStopsThereAndSpringsBack)
{
    // The content is 50 longer than the screen, so y may go down to H - (H + 50) = -50.
    auto& view = makeView(W, H + 50);
    t.drag(100, 300, 100, 200, 50); // fast, past the lowest offset of -50
    ASSERT_TRUE(t->scheduler().advanceUntil([&] { return !view.isCoasting(); }, 2000));
    // Passing the end drops the velocity at once; the tween then brings the view back.
    EXPECT_EQ(view.velocityY, 0);
    t.advance(400 + frame);
    EXPECT_EQ(view.y, -50);
}

TEST_F(ScrollTest, BarLengthRunsFromTheVisibleLengthTowardsHalfOfIt)
{
    struct Case {
        double contentHeight;
        double expectedLength;
    };
    const double V = H - 100; // top 60, bottom 40
    // With content length C the three lengths follow V × C / (2C - V). For V = 380 they are about
    // 379, 253.3 and 191, so the bar shrinks from V towards V / 2 = 190. The first case is one
    // unit too long to fit and already has a bar.
    const Case cases[] = { { V + 1, V * (V + 1) / (V + 2) }, { 2 * V, 2 * V / 3 }, { 100 * V, V * 100 / 199 } };
    for (const Case& c : cases) {
        auto& view = makeView(W, c.contentHeight, { .top = 60, .bottom = 40 });
        auto* bar = view.vScrollBar.get();
        ASSERT_TRUE(bar);
        EXPECT_NEAR(bar->height, c.expectedLength, 1e-9);
        // The ratio turns a content offset into a bar offset: for C = 2V it is (2V / 3) / 2V =
        // 1/3.
        EXPECT_NEAR(view.yRatio, c.expectedLength / c.contentHeight, 1e-12);
        EXPECT_EQ(bar->width, 3);
        EXPECT_EQ(bar->x, W - 5);
        EXPECT_EQ(bar->parent(), &t->stage()); // above every screen, never in the content
        // Takes the bar off the stage before the view goes, so the next case starts without
        // leftovers.
        view.cleanUp();
        view.removeSelf();
    }
}

TEST_F(ScrollTest, NewBarsStartOpaqueFadeOutAndComeBackWithATouch)
{
    auto& view = makeView(W, 2 * H);
    auto* bar = view.vScrollBar.get();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->alpha, 1);
    EXPECT_EQ(bar->fill, (Color { 0, 0, 0, 1 })); // alpha 120 saturates
    t.advance(400 + frame);
    EXPECT_EQ(bar->alpha, 0);
    t.down(100, 100);
    // Fading in takes 200 ms, half of the time for fading out.
    t.advance(200 + frame);
    EXPECT_EQ(bar->alpha, 1);

    view.updateScrollBars({ 0, 0, 0, 0 });
    // A colour passed to the update replaces the default one; the bar is read from the view again,
    // not through the earlier pointer.
    EXPECT_EQ(view.vScrollBar->fill, (Color { 0, 0, 0, 0 }));
}

TEST_F(ScrollTest, ItemGridPlacesCentresAndBuildsItemsFifteenMillisecondsApart)
{
    auto& view = kalvo::newScrollView(t.engine(), t->stage());
    std::vector<std::tuple<int, double, double, double>> built; // index, x, y, time
    view.buildItem = [&](int index, double x, double y) { built.emplace_back(index, x, y, t->scheduler().now()); };
    view.removeItem = [](int) {};

    view.listSetup(2, W, 3, 100, 50, 10, 0);
    ASSERT_TRUE(view.itemsSettings);
    // Two columns of W / 2 each; items are centred in their column, so the item width of 100 has
    // no part in x. Numbering starts at 1.
    EXPECT_EQ(view.itemsSettings->item(1).x, W / 4);
    EXPECT_EQ(view.itemsSettings->item(2).x, 3 * W / 4);
    EXPECT_EQ(view.itemsSettings->item(3).x, W / 4);
    EXPECT_EQ(view.itemsSettings->item(1).y, 25);
    // The second row starts at 50 + 10 = 60, and half the height of 50 is added.
    EXPECT_EQ(view.itemsSettings->item(3).y, 85);
    EXPECT_EQ(view.contentHeight(), 120); // 2 rows of 60

    // The third item is due at 45 ms.
    t.advance(50);
    ASSERT_EQ(built.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<3>(built[static_cast<size_t>(i)]), 15.0 * (i + 1));
}

TEST_F(ScrollTest, ItemGridPassStopsAtTheCapAndClearsFarItemsEveryFifthUpdate)
{
    auto& view = kalvo::newScrollView(t.engine(), t->stage());
    std::vector<int> built, removed;
    view.buildItem = [&](int index, double, double) { built.push_back(index); };
    view.removeItem = [&](int index) { removed.push_back(index); };

    // 1 per row, rows 100 apart: the window is items k - 10 to k + 21.
    view.listSetup(1, W, 200, 100, 90, 10, 0); // first update at once
    // One pass queues at most 14 items; at 15 ms each they are done by 210 ms, before the next
    // update.
    EXPECT_EQ(view.pendingItemBuilds(), 14u);
    t.advance(249);
    EXPECT_EQ(built.size(), 14u);
    // This pass queues the 7 items left in the window, done by 250 + 7 × 15 = 355 ms.
    t.advance(250); // second update at 250
    EXPECT_EQ(built.size(), 21u); // the window holds items 1 to 21 at the top

    view.y = -10000; // item 100 at the top: window 90 to 121
    // The clock stands at 999 ms, after the updates at 500 and 750, which build near item 100 but
    // remove nothing.
    t.advance(500); // third and fourth updates
    EXPECT_TRUE(removed.empty());
    t.advance(1); // the fifth update clears
    // The order in which items are removed is not part of the check.
    std::sort(removed.begin(), removed.end());
    ASSERT_EQ(removed.size(), 21u);
    EXPECT_EQ(removed.front(), 1);
    EXPECT_EQ(removed.back(), 21);
    // exist follows the building and clearing, so a cleared item can be built again when it comes
    // back into the window.
    EXPECT_FALSE(view.itemsSettings->item(1).exist);
    EXPECT_TRUE(view.itemsSettings->item(90).exist);
}

TEST_F(ScrollTest, CleanUpLeavesNoPendingBuildNoBarAndNoListener)
{
    auto& view = kalvo::newScrollView(t.engine(), t->stage());
    int builds = 0;
    view.buildItem = [&](int, double, double) { ++builds; };
    view.removeItem = [](int) {};
    view.listSetup(3, W, 60, 90, 90, 10, 5);
    view.updateScrollBars();
    ASSERT_TRUE(view.vScrollBar);
    // One item is built at 15 ms and the next is due at 30, so cleanUp meets a pass in progress.
    t.advance(20);
    const int before = builds;
    const auto stageChildren = t->stage().numChildren();

    view.cleanUp();
    t.advance(2000);
    EXPECT_EQ(builds, before);
    EXPECT_FALSE(view.vScrollBar);
    // One child fewer is the bar; the emptied view itself stays on the stage.
    EXPECT_EQ(t->stage().numChildren(), stageChildren - 1);
    EXPECT_EQ(view.numChildren(), 0u);
    EXPECT_FALSE(view.touchListener);
    // A later update must not bring a bar back.
    view.updateScrollBars();
    EXPECT_FALSE(view.vScrollBar);
}

TEST_F(ScrollTest, DestroyingTheViewTakesItsBarsAndTimersWithIt)
{
    auto& layer = t->display().newGroup(t->stage());
    auto& view = kalvo::newScrollView(t.engine(), layer);
    int builds = 0;
    view.buildItem = [&](int, double, double) { ++builds; };
    view.listSetup(1, W, 50, 100, 100, 0, 0);
    view.updateScrollBars();
    // Destroys the view through its parent, without cleanUp, so the view's own destruction has to
    // stop the builds and remove the bar from the stage. The reference view is dead after this.
    layer.removeSelf();
    t.advance(1000);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(t->stage().numChildren(), 0u);
}
