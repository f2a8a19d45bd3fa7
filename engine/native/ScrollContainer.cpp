/*
 * Scrolls a group of rows up and down inside a fixed box by changing the group's y. Touches arrive
 * through touchListener: a touch that begins takes the focus and starts a drag, each move shifts
 * the content by the step since the last event, and an end or cancel stops the drag. scrollTo()
 * keeps every new offset in range.
 */
#include "engine/display/Shapes.h"
#include "engine/display/Stage.h"
#include "engine/native/Native.h"

#include <algorithm>

namespace engine {

ScrollContainer::ScrollContainer(Scheduler& scheduler, double width, double height)
    : Container(width, height)
    , m_scheduler(scheduler)
{
    anchorX = anchorY = 0;
    // Catches touches between the rows, so that the whole box can be dragged.
    auto& hit = add<Rect>(width, height);
    hit.anchorX = hit.anchorY = 0;
    hit.isVisible = false;
    hit.isHitTestable = true;
    m_content = &add<Group>();
    touchListener = [this](TouchEvent& e) { return onTouch(e); };
}

ScrollContainer::~ScrollContainer() = default;

double ScrollContainer::scrollY() const
{
    return m_content->y;
}

double ScrollContainer::lowestOffset() const
{
    const double contentHeight = m_scrollHeight > 0 ? m_scrollHeight : std::max(0.0, m_content->localBounds().yMax);
    // A box of 200 with content of 500 gives -300. Content of 150 gives 0, not 50, so the lower
    // bound never passes the upper one in scrollTo().
    return std::min(0.0, height - contentHeight);
}

void ScrollContainer::scrollTo(double y)
{
    m_content->y = std::clamp(y, lowestOffset(), 0.0);
}

void ScrollContainer::takeFocus(const TouchEvent& event)
{
    // The stage that dispatches this touch is the root of our tree.
    DisplayObject* root = this;
    while (root->parent())
        root = root->parent();
    if (auto* stage = dynamic_cast<Stage*>(root))
        stage->setFocus(this, event.id);
    m_dragging = true;
    m_lastY = event.y;
}

bool ScrollContainer::onTouch(TouchEvent& event)
{
    switch (event.phase) {
    case TouchPhase::began:
        takeFocus(event);
        return true;
    case TouchPhase::moved:
        if (!m_dragging)
            return false;
        scrollTo(m_content->y + event.y - m_lastY);
        // Updated even when the offset was clamped, so turning back at an edge moves the content
        // at once.
        m_lastY = event.y;
        return true;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        m_dragging = false;
        return true;
    }
    return false;
}

}
