#pragma once

#include "engine/Engine.h"
#include "engine/core/Lifetime.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kalvo {

// A scroll bar colour on the platform's 0-to-1 scale. Components left unset take the
// default, red 0, green 0, blue 0 and alpha 120, which saturates to opaque black.
struct ScrollBarColor {
    std::optional<double> r, g, b, a;
};

struct ScrollOptions {
    double top = 0; // insets of the visible area from the content area's edges, all >= 0
    double bottom = 0;
    double left = 0;
    double right = 0;
    bool backgroundVisible = false; // draw the item grid's background rectangle
    bool enableHorizontal = false;  // whether the view may ever scroll sideways
};

// One item of the item grid: its centre in content coordinates, and whether it is built or
// scheduled to be built.
struct GridItem {
    double x = 0;
    double y = 0;
    bool exist = false;
};

struct ItemsSettings {
    double objectW = 0;
    double objectH = 0;
    double itemSpace = 0; // vertical gap between rows
    int howManyInRow = 1;
    int howManyObjects = 0;
    std::vector<GridItem> items; // item i (from 1) is items[i - 1]

    GridItem& item(int index) { return items.at(static_cast<size_t>(index - 1)); }
    const GridItem& item(int index) const { return items.at(static_cast<size_t>(index - 1)); }
};

// Scrollable content: a group that the finger drags, that coasts on after release and springs
// back when pulled past its ends. What is inserted into it is its content, placed from the
// content's top-left corner; the group's own position is the scroll offset.
//
//  - An axis scrolls only while its bar exists: call updateScrollBars() after the content
//    changed size. The bars live at the top level of the display, never inside the content.
//  - The view listens to touches on itself but never consumes them, so children of the
//    content get the same touch; a child that takes the focus withholds the rest from it.
//  - Everything the view starts (coasting, spring-backs, fades, the item grid's timers) ends
//    with cleanUp() or with the view; a screen keeps it (`keep(newScrollView(...))`) and so
//    never calls cleanUp() itself.
class ScrollView : public engine::Group {
public:
    static constexpr double friction = 0.9;          // velocity factor per display frame
    static constexpr double restThreshold = 0.01;    // units per ms
    static constexpr double dragFactorPastEnd = 0.5;
    static constexpr double springBackMs = 400;
    static constexpr double barFadeInMs = 200;
    static constexpr double barFadeOutMs = 400;
    static constexpr double barThickness = 3;
    static constexpr double barCornerRadius = 2;
    static constexpr double barMargin = 5;
    static constexpr double itemUpdateMs = 250;
    static constexpr double itemStaggerMs = 15;
    static constexpr double itemPassCapMs = 200;
    static constexpr int clearingEvery = 5;

    // Builds a view placed at (left, top), listening to touches on itself, with no bars.
    ScrollView(engine::Engine& engine, const ScrollOptions& options = {});
    ~ScrollView() override;

    // Insets of the visible area.
    double top, bottom, left, right;
    bool backgroundVisible;
    bool enableHorizontal;

    // Finger movement of the last move event, after the axis lock.
    double deltaX = 0, deltaY = 0;
    // Units per millisecond; 0 at rest.
    double velocityX = 0, velocityY = 0;
    double startPosX = 0, startPosY = 0, prevPosX = 0, prevPosY = 0;
    // The velocity tracker's last sample: event time and the view's position.
    double prevTime = 0, prevX = 0, prevY = 0;
    // Time of the last coasting step.
    double lastTime = 0;
    // The spring-back animations started last (of the view, and of the side or top view).
    engine::TransitionHandle tween, tweenSide;
    engine::Weak<engine::RoundedRect> hScrollBar, vScrollBar;
    double xRatio = 0, yRatio = 0;
    std::optional<ItemsSettings> itemsSettings;
    engine::TimerHandle updateTimer;

    // The item grid's callbacks, set before listSetup(): build item `index` centred at (x, y)
    // and insert it into the view; destroy what buildItem built for `index`.
    std::function<void(int index, double x, double y)> buildItem;
    std::function<void(int index)> removeItem;

    // A group whose y always equals the view's y, and one whose x always equals the view's x.
    // Both start unplaced; placeSideView/placeTopView move them into the caller's group.
    engine::Group& sideView() { return *m_side.get(); }
    engine::Group& topView() { return *m_top.get(); }
    void placeSideView(engine::Group& parent);
    void placeTopView(engine::Group& parent);

    // Width and height of the content: the bounding box of everything inserted, shown or not.
    double contentWidth() const { return localBounds().width(); }
    double contentHeight() const { return localBounds().height(); }
    double minX() const { return m_screenWidth - contentWidth() - right; }
    double minY() const { return m_screenHeight - contentHeight() - bottom; }
    double visibleWidth() const { return m_screenWidth - left - right; }
    double visibleHeight() const { return m_screenHeight - top - bottom; }

    // After the content changed size: per axis creates the bar when the content is larger than
    // the visible area (sideways only with enableHorizontal), else removes it; then places the
    // bars and lines up the side and top views.
    void updateScrollBars(const ScrollBarColor& color = {});
    // Replace the bar of one axis by a new one that starts opaque and fades out.
    void addHScrollBar(const ScrollBarColor& color = {});
    void addVScrollBar(const ScrollBarColor& color = {});
    void removeHScrollBar();
    void removeVScrollBar();
    // Places the existing bars for the current offset.
    void moveScrollBars();
    // Takes a velocity sample from a touch event's time and the view's position.
    void trackVelocity(const engine::TouchEvent& event);

    // Turns the view into an item grid: computes every item's centre, builds the background,
    // runs updateContent() once and then every 250 ms. Set buildItem and removeItem first.
    void listSetup(int howManyInRow, double areaWidth, int howManyObjects, double objectW, double objectH, double itemSpace, double sideInset);
    void buildBg();
    void updateContent();

    // Ends everything the view started and empties it; the view is inert afterwards.
    void cleanUp();
    // cleanUp() as its owner keeps it (a view's keep), so that the scroll view ends with it.
    engine::Ending<ScrollView> ending() { return { *this, &ScrollView::cleanUp }; }

    bool isCoasting() const { return m_coasting.isActive(); }
    bool isDragged() const { return m_touchId.has_value(); }
    size_t pendingItemBuilds() const { return m_buildTimers.size(); }

private:
    enum class Axis { horizontal, vertical };

    bool onTouch(const engine::TouchEvent& event);
    void touchBegan(const engine::TouchEvent& event);
    void touchMoved(const engine::TouchEvent& event);
    void touchEnded(const engine::TouchEvent& event);
    void coast(double frameTime);
    void stopCoasting() { m_coasting.cancel(); }
    void springBack(Axis axis, double target);
    void cancelSpringBacks();
    void fadeBar(Axis axis, double alpha, double ms);
    void addBar(Axis axis, const ScrollBarColor& color);
    void removeBar(Axis axis);
    void placeBar(Axis axis);
    void endEverything();

    engine::Engine& m_engine;
    double m_screenWidth;
    double m_screenHeight;
    std::unique_ptr<engine::Group> m_sideOwned, m_topOwned; // until placed
    engine::Weak<engine::Group> m_side, m_top;
    std::optional<int> m_touchId;
    engine::FrameSubscription m_coasting;

    struct SpringBack {
        engine::Restartable<engine::TransitionHandle> view, follower;
        double target = 0;
    };
    SpringBack m_springX, m_springY;
    struct BarFade {
        engine::Restartable<engine::TransitionHandle> handle;
        double alpha = -1;
    };
    BarFade m_hFade, m_vFade;

    std::map<int, engine::TimerHandle> m_buildTimers;
    int m_clearingCountdown = clearingEvery;
    bool m_cleanedUp = false;
};

// Builds a scroll view in `parent`.
ScrollView& newScrollView(engine::Engine& engine, engine::Group& parent, const ScrollOptions& options = {});

}
