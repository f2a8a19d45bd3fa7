/*
 * Feeds touches to a stage and checks which objects hear them and in what order. Rectangles made
 * by rect() append their name and the phase to a shared log, and their return value decides
 * whether the touch stops there or goes on to what lies below. Objects added later lie on top, so
 * the order of creation matters in these tests. The log is cleared between gestures that are
 * checked separately.
 */
#include "engine/testing/TestEngine.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct TouchTest : ::testing::Test {
    TestEngine t;
    std::vector<std::string> log;

    // The position is the rectangle's centre: 20 by 20 at (50, 50) covers 40 to 60 on both axes.
    Rect& rect(Group& parent, const std::string& name, double x, double y, double w, double h, bool handles)
    {
        auto& r = t->display().newRect(parent, x, y, w, h);
        r.name = name;
        // The name and the flag are captured by value because the listener outlives this call, and
        // with it the temporary string the name often comes from.
        r.touchListener = [this, name, handles](TouchEvent& e) {
            log.push_back(name + ":" + std::string(phaseName(e.phase)));
            return handles;
        };
        return r;
    }
};

}

TEST_F(TouchTest, TopmostGetsTheTouchAndUnhandledEventsFallThrough)
{
    rect(t->stage(), "bottom", 50, 50, 100, 100, true);
    rect(t->stage(), "top", 50, 50, 20, 20, false);
    t.down(50, 50);
    EXPECT_EQ(log, (std::vector<std::string> { "top:began", "bottom:began" }));
    log.clear();
    rect(t->stage(), "handler", 50, 50, 20, 20, true);
    t.down(50, 50);
    EXPECT_EQ(log, (std::vector<std::string> { "handler:began" }));
}

TEST_F(TouchTest, GroupsHearTheirChildrenAfterThem)
{
    auto& group = t->display().newGroup(t->stage());
    group.touchListener = [&](TouchEvent&) {
        log.push_back("group");
        return true;
    };
    // The child does not handle the touch, so it goes on to the group that holds it.
    rect(group, "child", 10, 10, 10, 10, false);
    t.down(10, 10);
    EXPECT_EQ(log, (std::vector<std::string> { "child:began", "group" }));
}

TEST_F(TouchTest, FocusSendsTheRestOfTheTouchToOneObjectUntilItEnds)
{
    auto& a = rect(t->stage(), "a", 10, 10, 10, 10, true);
    // Replaces the logging listener that rect() installed with one that also takes the focus when
    // the touch begins.
    a.touchListener = [&](TouchEvent& e) {
        log.push_back("a:" + std::string(phaseName(e.phase)));
        if (e.phase == TouchPhase::began)
            t->stage().setFocus(&a, e.id);
        return true;
    };
    rect(t->stage(), "b", 100, 100, 10, 10, true);
    t.down(10, 10);
    // This point lies over b, but the focus keeps both the move and the release with a.
    t.move(100, 100);
    t.up(100, 100);
    EXPECT_EQ(log, (std::vector<std::string> { "a:began", "a:moved", "a:ended" }));
    log.clear();
    // The focus ended with the touch, so a new touch at the same place reaches b without any
    // explicit reset.
    t.down(100, 100);
    EXPECT_EQ(log, (std::vector<std::string> { "b:began" }));
}

TEST_F(TouchTest, HiddenObjectsTakeNoTouchesButHitTestableOnesDo)
{
    auto& hidden = rect(t->stage(), "hidden", 10, 10, 10, 10, true);
    hidden.isVisible = false;
    auto& transparent = rect(t->stage(), "transparent", 50, 50, 10, 10, true);
    // Zero alpha keeps an object from being touched just as being invisible does.
    transparent.alpha = 0;
    auto& invisibleBackdrop = rect(t->stage(), "backdrop", 100, 100, 10, 10, true);
    invisibleBackdrop.isVisible = false;
    // Overrides the invisibility, so an undrawn backdrop can still catch touches.
    invisibleBackdrop.isHitTestable = true;
    auto& hiddenGroup = t->display().newGroup(t->stage());
    hiddenGroup.isVisible = false;
    // The rectangle is visible in its own right; its hidden parent is what takes it out of hit
    // testing.
    rect(hiddenGroup, "inHiddenGroup", 150, 150, 10, 10, true);

    t.down(10, 10);
    t.down(50, 50);
    t.down(150, 150);
    EXPECT_TRUE(log.empty());
    t.down(100, 100);
    EXPECT_EQ(log, (std::vector<std::string> { "backdrop:began" }));
}

TEST_F(TouchTest, HitTestingFollowsScaleRotationAndClipping)
{
    auto& group = t->display().newGroup(t->stage());
    group.x = 100;
    group.y = 100;
    group.rotation = 90;
    auto& r = rect(group, "r", 20, 0, 10, 4, true); // after rotation: around (100, 120), 4 wide, 10 high
    (void)r;
    // The turn carries the offset (20, 0) to (0, 20), so the rectangle covers 98 to 102 across and
    // 115 to 125 down, and this point is inside.
    t.down(100, 124);
    EXPECT_EQ(log.size(), 1u);
    // The rectangle would be here without the rotation, so this touch must miss and the log stays
    // at one entry.
    t.down(120, 100);
    EXPECT_EQ(log.size(), 1u);

    auto& box = t->display().newContainer(t->stage(), 20, 20);
    box.x = 200;
    box.y = 200;
    // The container covers 190 to 210 across and the rectangle 205 to 225, so only the strip from
    // 205 to 210 can be touched.
    rect(box, "clipped", 15, 0, 20, 20, true); // half outside the container
    log.clear();
    t.down(208, 200); // inside the container and the rectangle
    t.down(215, 200); // inside the rectangle only
    EXPECT_EQ(log, (std::vector<std::string> { "clipped:began" }));
}


TEST_F(TouchTest, AHitShapeNarrowsWhereAnObjectTakesTouchesAndWhatIsBelowGetsTheRest)
{
    rect(t->stage(), "below", 50, 50, 100, 100, true);
    auto& shaped = rect(t->stage(), "shaped", 50, 50, 40, 40, true);
    shaped.xScale = 2;                                               // 80 wide in content units
    shaped.hitShape = [](Point local) { return local.x >= local.y; }; // its upper right half
    // 20 right of the centre and 10 above it; with the scale undone that is 10 and 10, in the half
    // the shape accepts. The next touch mirrors it into the other half and falls to the rectangle
    // below.
    t.down(70, 40);
    t.down(30, 60);
    t.down(95, 50); // right of its box
    EXPECT_EQ(log, (std::vector<std::string> { "shaped:began", "below:began", "below:began" }));
    // The hit shape also counts in a direct hit test: only the rectangle below is listed here.
    EXPECT_EQ(t->stage().hitTest({ 30, 60 }).size(), 1u);
}
TEST_F(TouchTest, ShortTouchMakesATapAfterItsEndedPhaseAndADragDoesNot)
{
    auto& r = rect(t->stage(), "r", 50, 50, 40, 40, true);
    r.tapListener = [&](TapEvent& e) {
        log.push_back("tap" + std::to_string(e.numTaps));
        return true;
    };
    t.down(50, 50);
    // Ends slightly off the starting point, so a small slip of the finger still counts as a tap.
    t.up(52, 51);
    EXPECT_EQ(log, (std::vector<std::string> { "r:began", "r:ended", "tap1" }));
    log.clear();
    t.down(40, 50);
    // The rectangle covers 30 to 70, so the whole drag stays inside it: the 20 units of travel
    // rule out the tap, not leaving the object.
    t.move(60, 50);
    t.up(60, 50);
    EXPECT_EQ(log, (std::vector<std::string> { "r:began", "r:moved", "r:ended" }));
}

TEST_F(TouchTest, AGroupMovedIntoItsOwnSubtreeStaysWhereItIs)
{
    auto& outer = t->display().newGroup(t->stage());
    auto& inner = t->display().newGroup(outer);
    rect(inner, "r", 10, 10, 10, 10, true);
    // In a debug build the call must die with this message, and it runs in a child process, so the
    // objects here are untouched. In a release build it runs in this process, and the parent
    // checks below then show that the insert did nothing.
    EXPECT_DEBUG_DEATH(inner.insert(outer), "own subtree");
    EXPECT_DEBUG_DEATH(outer.insert(outer), "own subtree");
    EXPECT_EQ(outer.parent(), &t->stage());
    EXPECT_EQ(inner.parent(), &outer);
    t.down(10, 10);
    EXPECT_EQ(log, (std::vector<std::string> { "r:began" }));
}

TEST_F(TouchTest, ListenerMayRemoveObjectsDuringDispatch)
{
    auto& group = t->display().newGroup(t->stage());
    rect(group, "under", 10, 10, 10, 10, false);
    auto& top = rect(t->stage(), "top", 10, 10, 10, 10, false);
    top.touchListener = [&](TouchEvent&) {
        // The rectangle under this one is next in line for the same touch. It leaves the stage
        // before its turn, so its listener must not be called, and as this listener logs nothing
        // the log stays empty.
        group.removeSelf();
        return false;
    };
    t.down(10, 10);
    EXPECT_TRUE(log.empty());
}
