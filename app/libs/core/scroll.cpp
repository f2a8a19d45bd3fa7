/*
 * Moves a group of content under the finger, lets it coast after release and springs it back past
 * its ends. Touch events change x and y directly and sample the speed; the release hands that
 * speed to a per-frame callback, which slows it, moves the view and starts the spring-back
 * transitions. The side and top groups get the same offset at each of these steps, and the bars
 * are placed from it. On top of this an optional item grid uses a repeating timer to build items
 * near the offset and remove distant ones. Both cleanup and destruction pass through one routine
 * that stops all this.
 */
#include "app/libs/core/scroll.h"

#include <algorithm>
#include <cmath>

namespace kalvo {

using namespace engine;

namespace {

double saturate(std::optional<double> component, double fallback)
{
    // The value is clamped, not rescaled: 2 and 255 both become 1.
    return std::clamp(component.value_or(fallback), 0.0, 1.0);
}

double roundHalfUp(double value)
{
    // Halves go up for negative values too: -2.5 gives -2, where std::round would give -3.
    return std::floor(value + 0.5);
}

// Length of a bar for visible length V and content length C: V × C ÷ (2C − V), the whole
// visible length when the content just fills it, falling towards half of it for long content.
double barLength(double visible, double content)
{
    // With this length the bar's travel matches its free track: V = 400 and C = 1000 give 400 ×
    // 1000 ÷ 1600 = 250, a ratio of 0.25, and scrolling the hidden 600 units moves the bar 150,
    // which is 400 − 250.
    const double divisor = 2 * content - visible;
    // Content of at most half the visible length would divide by zero or turn the length negative.
    if (divisor <= 0)
        return visible;
    // Content between half and the whole visible length gives too much: V = 400 and C = 300 come
    // to 600, cut to 400.
    return std::min(visible, visible * content / divisor);
}

// Keeps `value` at or above `low`, else at or below `high` (low wins when they cross).
double keepBetween(double value, double low, double high)
{
    // std::clamp is undefined when the limits cross, which happens here once a bar is longer than
    // the visible length less its two margins.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

}

ScrollView::ScrollView(Engine& engine, const ScrollOptions& options)
    : top(options.top)
    , bottom(options.bottom)
    , left(options.left)
    , right(options.right)
    , backgroundVisible(options.backgroundVisible)
    , enableHorizontal(options.enableHorizontal)
    , m_engine(engine)
    , m_screenWidth(engine.display().contentWidth())
    , m_screenHeight(engine.display().contentHeight())
    , m_sideOwned(std::make_unique<Group>())
    , m_topOwned(std::make_unique<Group>())
    , m_side(*m_sideOwned)
    , m_top(*m_topOwned)
{
    // The insets double as the resting offset: x = left and y = top show the start of the content.
    x = left;
    y = top;
    touchListener = [this](TouchEvent& event) { return onTouch(event); };
}

ScrollView::~ScrollView()
{
    // The bars hang on the stage, not in this group, and the timers and the frame callback hold
    // `this`, so they must end before the members go.
    endEverything();
}

ScrollView& newScrollView(Engine& engine, Group& parent, const ScrollOptions& options)
{
    return parent.add<ScrollView>(engine, options);
}

void ScrollView::placeSideView(Group& parent)
{
    // The first call hands over ownership; later calls find the group through the weak handle and
    // move it to the new parent, or do nothing once it is destroyed.
    if (m_sideOwned)
        parent.insert(std::move(m_sideOwned));
    else if (Group* side = m_side.get())
        parent.insert(*side);
}

void ScrollView::placeTopView(Group& parent)
{
    if (m_topOwned)
        parent.insert(std::move(m_topOwned));
    else if (Group* topGroup = m_top.get())
        parent.insert(*topGroup);
}

bool ScrollView::onTouch(const TouchEvent& event)
{
    switch (event.phase) {
    case TouchPhase::began:
        touchBegan(event);
        break;
    case TouchPhase::moved:
        // Moves of a touch whose beginning a child kept to itself are not ours to follow.
        if (m_touchId == event.id)
            touchMoved(event);
        break;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        if (m_touchId == event.id)
            touchEnded(event);
        break;
    }
    // The view never consumes a touch: what lies under it hears it too.
    return false;
}

void ScrollView::touchBegan(const TouchEvent& event)
{
    // The latest touch to begin takes over the drag; moves and the end of an earlier finger no
    // longer match and are ignored.
    m_touchId = event.id;
    startPosX = prevPosX = event.x;
    startPosY = prevPosY = event.y;
    deltaX = deltaY = 0;
    velocityX = velocityY = 0;
    // Whatever still moves the view has to stop before the drag, or it would go on writing x and y
    // under the finger.
    cancelSpringBacks();
    stopCoasting();
    // The first move therefore measures from time 0 and offset 0; a speed between two moves of
    // this drag comes with the second one.
    prevTime = prevX = prevY = 0;
    fadeBar(Axis::horizontal, 1, barFadeInMs);
    fadeBar(Axis::vertical, 1, barFadeInMs);
}

void ScrollView::touchMoved(const TouchEvent& event)
{
    // Without its bar an axis gets no movement, which is how content that fits stays in place.
    deltaX = hScrollBar ? event.x - prevPosX : 0;
    deltaY = vScrollBar ? event.y - prevPosY : 0;
    // Updated even when an axis is dropped below, so that the ignored movement is not made up by a
    // later event.
    prevPosX = event.x;
    prevPosY = event.y;

    // One axis per event: the horizontal movement weighed by the width against the vertical
    // one weighed by the height; a tie goes to the vertical axis.
    if (std::abs(deltaX * m_screenWidth) > std::abs(deltaY * m_screenHeight))
        deltaY = 0;
    else
        deltaX = 0;

    // On a 320 by 480 screen a move of (10, 6) weighs 3200 against 2880 and goes sideways, while
    // (10, 7) weighs 3360 on the vertical side and goes up or down.
    if (deltaX != 0 || deltaY != 0) {
        const Bounds content = localBounds();
        if (deltaX != 0) {
            const double lowest = m_screenWidth - content.width() - right;
            const bool pastEnd = x > left || x < lowest;
            x += pastEnd ? deltaX * dragFactorPastEnd : deltaX;
            if (Group* follower = m_top.get())
                follower->x = x;
        }
        if (deltaY != 0) {
            // The offset at which the content's end meets the bottom inset: height 480, content
            // 1000 and bottom 50 give -570.
            const double lowest = m_screenHeight - content.height() - bottom;
            // Tested before the move, so the step that crosses an end still counts in full and the
            // damping begins with the next one.
            const bool pastEnd = y > top || y < lowest;
            y += pastEnd ? deltaY * dragFactorPastEnd : deltaY;
            if (Group* follower = m_side.get())
                follower->y = y;
        }
    }
    moveScrollBars();
    trackVelocity(event);
}

void ScrollView::trackVelocity(const TouchEvent& event)
{
    const double elapsed = event.time - prevTime;
    // Two samples at the same moment carry no speed; the next one measures across both.
    if (elapsed <= 0)
        return;
    // The speed is that of the view, not of the finger, so a drag past an end yields the damped
    // speed. Going from -100 to -116 in 16 ms gives -1.
    velocityX = (x - prevX) / elapsed;
    velocityY = (y - prevY) / elapsed;
    prevTime = event.time;
    prevX = x;
    prevY = y;
}

void ScrollView::touchEnded(const TouchEvent& event)
{
    m_touchId.reset();
    // The first coasting step counts from the release, not from an older frame.
    lastTime = event.time;
    // Coasting starts even after a plain tap: its first frame is what fades the bars out again and
    // springs back a view left past its end.
    m_coasting = m_engine.scheduler().onFrame([this](double frameTime) { coast(frameTime); });
}

void ScrollView::coast(double frameTime)
{
    const double step = frameTime - lastTime;
    lastTime = frameTime;

    bool horizontalAtRest = false;
    bool verticalAtRest = false;
    // From speed 1 the factor 0.9 takes 44 frames to fall below 0.01.
    if (std::abs(velocityX) < restThreshold) {
        velocityX = 0;
        fadeBar(Axis::horizontal, 0, barFadeOutMs);
        horizontalAtRest = true;
    }
    if (std::abs(velocityY) < restThreshold) {
        velocityY = 0;
        fadeBar(Axis::vertical, 0, barFadeOutMs);
        verticalAtRest = true;
    }

    // A view that never scrolls sideways leaves its x to its owner (a page sliding in or out).
    if (enableHorizontal) {
        // Friction applies per frame, whatever its length, while the distance uses the elapsed
        // time. The result is floored to whole units.
        velocityX *= friction;
        x = std::floor(x + velocityX * step);
        if (Group* follower = m_top.get())
            follower->x = x;
    }
    velocityY *= friction;
    y = std::floor(y + velocityY * step);
    if (Group* follower = m_side.get())
        follower->y = y;

    const Bounds content = localBounds();
    std::optional<double> targetX;
    const double lowestX = m_screenWidth - content.width() - right;
    if (enableHorizontal && x > left)
        targetX = left;
    else if (enableHorizontal && x < lowestX)
        targetX = x < left ? lowestX : left; // content narrower than the visible area
    if (targetX) {
        velocityX = 0;
        springBack(Axis::horizontal, *targetX);
        fadeBar(Axis::horizontal, 0, barFadeOutMs);
    }
    std::optional<double> targetY;
    const double lowestY = m_screenHeight - content.height() - bottom;
    if (y > top)
        targetY = top;
    else if (y < lowestY)
        targetY = y < top ? lowestY : top;
    if (targetY) {
        velocityY = 0;
        springBack(Axis::vertical, *targetY);
        fadeBar(Axis::vertical, 0, barFadeOutMs);
    }

    // An axis that springs back alone has its speed set to zero, so the next frame counts it as at
    // rest. The springs are transitions and run on after coasting stops.
    if ((horizontalAtRest && verticalAtRest) || (targetX && targetY))
        stopCoasting();
    moveScrollBars();
}

void ScrollView::springBack(Axis axis, double target)
{
    // Coasting can ask for the same spring-back on successive frames; restarting it each time
    // would keep pushing its end away.
    SpringBack& spring = axis == Axis::horizontal ? m_springX : m_springY;
    // A spring-back already on its way to the same end is left to finish in its own time.
    if (spring.view.isActive() && spring.target == target)
        return;
    spring.target = target;

    Tween move { .time = springBackMs, .easing = Easing::outQuad };
    if (axis == Axis::horizontal)
        move.x = target;
    else
        move.y = target;
    // View and follower get the same tween, which keeps their offsets together during the
    // animation.
    spring.view = m_engine.transitions().to(*this, move);
    Group* follower = axis == Axis::horizontal ? m_top.get() : m_side.get();
    spring.follower = follower ? m_engine.transitions().to(*follower, move) : TransitionHandle {};
    tween = *spring.view;
    tweenSide = *spring.follower;
}

void ScrollView::cancelSpringBacks()
{
    for (SpringBack* spring : { &m_springX, &m_springY }) {
        spring->view.cancel();
        spring->follower.cancel();
    }
    tween.cancel();
    tweenSide.cancel();
}

void ScrollView::fadeBar(Axis axis, double alpha, double ms)
{
    RoundedRect* bar = (axis == Axis::horizontal ? hScrollBar : vScrollBar).get();
    if (!bar)
        return;
    BarFade& fade = axis == Axis::horizontal ? m_hFade : m_vFade;
    // A running fade is judged by its goal, a resting bar by its actual alpha. Coasting asks for 0
    // repeatedly: at alpha 0.6 on the way to 0 the fade is left to finish.
    if (fade.handle.isActive() ? fade.alpha == alpha : bar->alpha == alpha)
        return;
    fade.alpha = alpha;
    fade.handle = m_engine.transitions().to(*bar, Tween { .alpha = alpha, .time = ms });
}

void ScrollView::updateScrollBars(const ScrollBarColor& color)
{
    if (m_cleanedUp)
        return;
    const Bounds content = localBounds();
    if (content.height() > visibleHeight())
        addVScrollBar(color);
    else
        removeVScrollBar();
    if (enableHorizontal && content.width() > visibleWidth())
        addHScrollBar(color);
    else
        removeHScrollBar();
    moveScrollBars();
    if (Group* side = m_side.get())
        side->y = y;
    if (Group* topGroup = m_top.get())
        topGroup->x = x;
}

void ScrollView::addHScrollBar(const ScrollBarColor& color)
{
    addBar(Axis::horizontal, color);
}

void ScrollView::addVScrollBar(const ScrollBarColor& color)
{
    addBar(Axis::vertical, color);
}

void ScrollView::removeHScrollBar()
{
    removeBar(Axis::horizontal);
}

void ScrollView::removeVScrollBar()
{
    removeBar(Axis::vertical);
}

void ScrollView::addBar(Axis axis, const ScrollBarColor& color)
{
    // A bar made after cleanup would stay on the stage, since the cleanup that removes bars has
    // already run.
    if (m_cleanedUp)
        return;
    removeBar(axis);
    const bool horizontal = axis == Axis::horizontal;
    const double visible = horizontal ? visibleWidth() : visibleHeight();
    const double content = horizontal ? contentWidth() : contentHeight();
    // The ratio set next converts scroll distance into bar distance; empty content gets 0 instead
    // of a division by zero.
    const double length = barLength(visible, content);
    (horizontal ? xRatio : yRatio) = content > 0 ? length / content : 0;

    // At the top level of the display, above every screen and popup, in screen coordinates.
    Display& display = m_engine.display();
    auto& bar = horizontal ? display.newRoundedRect(display.stage(), 0, 0, length, barThickness, barCornerRadius)
                           : display.newRoundedRect(display.stage(), 0, 0, barThickness, length, barCornerRadius);
    bar.setFillColor(saturate(color.r, 0), saturate(color.g, 0), saturate(color.b, 0), saturate(color.a, 120));
    (horizontal ? hScrollBar : vScrollBar) = Weak<RoundedRect>(bar);
    // The bar is created at (0, 0), so it needs its place at once.
    placeBar(axis);
    fadeBar(axis, 0, barFadeOutMs);
}

void ScrollView::removeBar(Axis axis)
{
    auto& handle = axis == Axis::horizontal ? hScrollBar : vScrollBar;
    BarFade& fade = axis == Axis::horizontal ? m_hFade : m_vFade;
    // The fade animates the bar and so ends before the bar is removed. With no bar present, only
    // the fade state and handle are reset.
    fade.handle.cancel();
    fade.alpha = -1;
    if (RoundedRect* bar = handle.get())
        bar->removeSelf();
    handle.reset();
}

void ScrollView::moveScrollBars()
{
    placeBar(Axis::horizontal);
    placeBar(Axis::vertical);
}

void ScrollView::placeBar(Axis axis)
{
    if (axis == Axis::horizontal) {
        RoundedRect* bar = hScrollBar.get();
        if (!bar)
            return;
        const double length = bar->width;
        bar->y = m_screenHeight - (barMargin + bottom);
        // Positions are bar centres, hence the half lengths. The offset is negated because x falls
        // as the content scrolls on, while the bar advances.
        bar->x = keepBetween(-x * xRatio + length / 2 + left, left + barMargin + length / 2, m_screenWidth - right - barMargin - length / 2);
    } else {
        RoundedRect* bar = vScrollBar.get();
        if (!bar)
            return;
        const double length = bar->height;
        bar->x = m_screenWidth - (barMargin + right);
        // With no insets, a visible height of 400 and a bar of 250 at ratio 0.25, offset 0 gives
        // 125, raised to 130 by the margin, and offset -600 gives 275, lowered to 270.
        bar->y = keepBetween(-y * yRatio + length / 2 + top, top + barMargin + length / 2, m_screenHeight - bottom - barMargin - length / 2);
    }
}

void ScrollView::listSetup(int howManyInRow, double areaWidth, int howManyObjects, double objectW, double objectH, double itemSpace, double sideInset)
{
    if (m_cleanedUp)
        return;
    // Timers of an earlier setup refer to items by index and would otherwise build into the new
    // grid.
    updateTimer.cancel();
    for (auto& [index, timer] : m_buildTimers)
        timer.cancel();
    m_buildTimers.clear();
    m_clearingCountdown = clearingEvery;

    ItemsSettings settings;
    settings.objectW = objectW;
    settings.objectH = objectH;
    settings.itemSpace = itemSpace;
    // At least one per row, because the count is a divisor below.
    settings.howManyInRow = std::max(1, howManyInRow);
    settings.howManyObjects = std::max(0, howManyObjects);
    settings.items.resize(static_cast<size_t>(settings.howManyObjects));

    const double columnWidth = areaWidth / settings.howManyInRow;
    const double middle = m_screenWidth / 2;
    for (int i = 0; i < settings.howManyObjects; ++i) {
        const int row = i / settings.howManyInRow;
        const int column = i % settings.howManyInRow;
        GridItem& item = settings.items[static_cast<size_t>(i)];
        // With area and screen 300 wide, three per row and an inset of 10, the centres 50, 150 and
        // 250 become 60, 150 and 240: outer columns move inwards, one exactly in the middle stays.
        item.x = roundHalfUp(columnWidth * (column + 0.5));
        if (item.x < middle)
            item.x += sideInset;
        else if (item.x > middle)
            item.x -= sideInset;
        item.y = objectH / 2 + row * (objectH + itemSpace);
    }
    itemsSettings = std::move(settings);

    // The background spans all rows, so the content has its full height before the items are
    // built.
    buildBg();
    updateContent();
    updateTimer = m_engine.scheduler().every(itemUpdateMs, 0, [this](int) { updateContent(); });
}

void ScrollView::buildBg()
{
    if (!itemsSettings)
        return;
    const ItemsSettings& settings = *itemsSettings;
    // Enough rows for every item: a last row that is only partly filled still counts.
    const int rows = (settings.howManyObjects + settings.howManyInRow - 1) / settings.howManyInRow;
    const double height = rows * (settings.objectH + settings.itemSpace);
    auto& background = m_engine.display().newRect(*this, m_screenWidth / 2, height / 2, m_screenWidth, height);
    background.toBack();
    if (!backgroundVisible) {
        background.isVisible = false;
        // Hidden, it still takes hits, so a touch between the items can reach the view.
        background.isHitTestable = true;
    }
}

void ScrollView::updateContent()
{
    if (!itemsSettings || m_cleanedUp)
        return;
    ItemsSettings& settings = *itemsSettings;
    const int perRow = settings.howManyInRow;
    // Height per item rather than per row, so offsets convert straight to item numbers. Rows of
    // 110 with two items give 55; at y = -1650 the top item is 30 and the window runs from 10 to
    // 72, ten rows back and 21 ahead.
    const double pitch = (settings.objectH + settings.itemSpace) / perRow;
    const int topItem = pitch > 0 ? static_cast<int>(roundHalfUp(-(y / pitch))) : 1;
    const int first = std::max(1, topItem - 10 * perRow);
    const int last = std::min(settings.howManyObjects, topItem + 21 * perRow);

    double delay = 0;
    // Builds are staggered by 15 ms and the cap is tested before each one, so a pass schedules at
    // most 14, the last at 210 ms. The rest wait for later passes.
    for (int index = first; index <= last && delay < itemPassCapMs; ++index) {
        GridItem& item = settings.item(index);
        if (item.exist)
            continue;
        // Set when scheduled, not when built, so that the next pass does not schedule the item
        // twice.
        item.exist = true;
        delay += itemStaggerMs;
        m_buildTimers[index] = m_engine.scheduler().after(delay, [this, index] {
            // From here on a missing entry means the build has been started, which the clearing
            // below relies on.
            m_buildTimers.erase(index);
            const GridItem& built = itemsSettings->item(index);
            // Calls a copy, so the running function survives if it assigns a new buildItem.
            if (auto build = buildItem)
                build(index, built.x, built.y);
        });
    }

    // Clearing walks the whole grid, so it runs on every fifth pass only.
    if (--m_clearingCountdown > 0)
        return;
    m_clearingCountdown = clearingEvery;
    for (int index = 1; index <= settings.howManyObjects; ++index) {
        if ((index >= first && index <= last) || !settings.item(index).exist)
            continue;
        settings.item(index).exist = false;
        // An item still waiting for its build has nothing to remove: it is simply not built.
        if (auto pending = m_buildTimers.find(index); pending != m_buildTimers.end()) {
            pending->second.cancel();
            m_buildTimers.erase(pending);
            continue;
        }
        if (auto remove = removeItem)
            remove(index);
    }
}

void ScrollView::cleanUp()
{
    // Set first: the methods that create bars or grid items check it and start nothing more.
    m_cleanedUp = true;
    endEverything();
    clear();
}

void ScrollView::endEverything()
{
    // Runs a second time when a cleaned-up view is destroyed, so each step has to cope with things
    // already ended.
    touchListener = nullptr;
    m_touchId.reset();
    stopCoasting();
    updateTimer.cancel();
    removeBar(Axis::horizontal);
    removeBar(Axis::vertical);
    for (auto& [index, timer] : m_buildTimers)
        timer.cancel();
    m_buildTimers.clear();
    cancelSpringBacks();
}

}
