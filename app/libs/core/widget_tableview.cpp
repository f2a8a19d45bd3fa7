/*
 * Keeps a list of row records in step with a scrolling display, giving a record its view only
 * while it is near the visible area. A frame moves the content, recognises a resting finger as a
 * press, creates or drops row views and then refreshes the category row pinned at the top edge.
 * Touch events drive the motion and become row events, while inserts, updates and deletes change
 * the records and ask for a frame to do the drawing. Hooks may destroy the table, so the frame
 * path holds a weak reference across them. Callers count rows from 1, m_rows from 0.
 */
#include "app/libs/core/widget_tableview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace kalvo {

using namespace engine;

// The switch has no default, so a compiler that checks enum switches can report a phase added
// without a name. A value outside the enum yields the empty text.
std::string_view rowTouchPhaseName(RowTouchPhase phase)
{
    switch (phase) {
    case RowTouchPhase::press: return "press";
    case RowTouchPhase::release: return "release";
    case RowTouchPhase::cancelled: return "cancelled";
    case RowTouchPhase::tap: return "tap";
    case RowTouchPhase::swipeLeft: return "swipeLeft";
    case RowTouchPhase::swipeRight: return "swipeRight";
    }
    return "";
}

namespace {

// An undrawn rectangle from (0, 0) that gives a group its size and takes touches for it.
Rect& addExtent(Group& group, double width, double height)
{
    auto& extent = group.add<Rect>(width, height);
    extent.anchorX = extent.anchorY = 0;
    extent.isVisible = false;
    extent.isHitTestable = true;
    return extent;
}

}

// The base class reads width and height from `options` before m_options takes it over by move, and
// m_scrollWidth then falls back on the base's finished width. Later initialisers must read
// m_options, not `options`.
TableView::TableView(Engine& engine, TableViewOptions options)
    : Container(options.width.value_or(engine.display().contentWidth()), options.height.value_or(engine.display().contentHeight()))
    , m_engine(engine)
    , m_options(std::move(options))
    , m_scrollWidth(m_options.scrollWidth.value_or(width))
    , m_background(&add<Rect>(width, height))
    , m_content(&add<Group>())
    , m_header(add<Group>())
    , m_motion(engine, *m_content, [this] {
        // Worked out on every call, so the limits follow rows as they come and go. m_rowsHeight is
        // declared after m_motion and gets its value later, so this must not run while m_motion is
        // being constructed.
        return MomentumScrolling::Limits { topLimit(), bottomLimit(), m_rowsHeight < height };
    })
{
    anchorX = anchorY = 0;
    x = m_options.left;
    y = m_options.top;
    // renderRow divides the width by this number, so zero or a negative value becomes one cell.
    m_options.howManyInRow = std::max(1, m_options.howManyInRow);

    m_background->anchorX = m_background->anchorY = 0;
    const Color& fill = m_options.backgroundColor;
    m_background->setFillColor(fill.r, fill.g, fill.b, fill.a);
    m_background->isHitTestable = true;
    if (m_options.hideBackground)
        m_background->isVisible = false;
    m_background->touchListener = [this](TouchEvent& event) { return onTouch(event); };

    m_content->y = topLimit();
    // The rest of a touch comes to the table itself, which holds the focus.
    touchListener = [this](TouchEvent& event) { return onTouch(event); };
    // The listener wants no frames of its own: the table asks for the next one while it has
    // work for it (hasFrameWork), so a table at rest lets the loop sleep. It keeps its place
    // among the other listeners all the same.
    m_frames = engine.scheduler().onFrameQuiet([this](double frameTime) { onFrame(frameTime); });
    // Asks for a first frame, since the subscription brings none by itself.
    wake();
}

TableView::~TableView() = default;

TableView& newTableView(Engine& engine, Group& parent, TableViewOptions options)
{
    return parent.add<TableView>(engine, std::move(options));
}

TableRow* TableView::row(int index) const
{
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // Index 0 is no row either.
    if (index < 1 || static_cast<size_t>(index) > m_rows.size())
        return nullptr;
    return m_rows[static_cast<size_t>(index - 1)].get();
}

void TableView::insertRow(RowInsert insert)
{
    // Only the record is made here; a frame adds the view. A row starts where the previous one's
    // gap ends: with 40 high rows and a gap of 10, the tops are 0, 50 and 100, and m_rowsHeight is
    // then 150, the last gap included.
    auto row = std::make_shared<TableRow>();
    row->index = static_cast<int>(m_rows.size()) + 1;
    row->id = insert.id.value_or(row->index);
    row->isCategory = insert.isCategory;
    // A record always exists after this, even for a caller that passed none.
    row->params = insert.params ? std::move(insert.params) : makeRowParams();
    row->height = insert.rowHeight;
    row->top = m_rowsHeight;
    m_rowsHeight += row->height + m_options.verticalSpace;
    m_scrollHeight += row->height + m_options.verticalSpace;
    m_rows.push_back(std::move(row));
    wake();
}

// The window reaches past both edges so that a row is drawn before it scrolls in. With a table 400
// high and rows 40 high, a row qualifies while its centre lies between -40 and 480.
bool TableView::inRenderWindow(const TableRow& row) const
{
    const double centre = m_content->y + row.centre();
    return centre + row.height > 0 && centre - 2 * row.height < height;
}

// Wider than the render window at the top only: for a 40 high row the centre may go up to -80
// instead of -40, while the lower bound is the same. The keep window must contain the render
// window, or a row could be drawn and dropped on alternate frames.
bool TableView::inKeepWindow(const TableRow& row) const
{
    const double centre = m_content->y + row.centre();
    return centre + 2 * row.height > 0 && centre - 2 * row.height < height;
}

void TableView::onFrame(double frameTime)
{
    if (m_finalized)
        return;
    // A hook called from frameStep may destroy the table, so no member may be read afterwards
    // until this reference has been checked.
    Weak<TableView> self(this);
    frameStep(frameTime);
    if (self && hasFrameWork())
        wake();
}

void TableView::wake()
{
    if (!m_finalized)
        m_engine.scheduler().requestFrame();
}

// Repeats the conditions under which frameStep, manageRows and updatePinnedHeader act. A change to
// one of those needs the same change here, or the table sleeps with work left, or keeps the loop
// awake for nothing.
bool TableView::hasFrameWork() const
{
    if (m_finalized)
        return false;
    if (m_viewMade || m_heightDirty || m_touchId || xScale != 1 || yScale != 1)
        return true;
    if (m_motion.isFingerDown() || m_motion.isFlinging() || m_motion.isGliding())
        return true;
    if (std::any_of(m_animations.begin(), m_animations.end(), [](const TransitionHandle& animation) { return animation.isActive(); }))
        return true;
    std::shared_ptr<TableRow> candidate;
    for (auto& row : m_rows) {
        if (row->glide.isActive())
            return true;
        if (row->isBeingDeleted)
            continue;
        // A row without a view is work when it has come near; a row with one is work when
        // manageRows would drop it. Category rows are not dropped for distance, so one scrolled
        // far above can still be the pinned row.
        if (!row->view ? inRenderWindow(*row) : !row->isCategory && !m_options.dontDestroyRows && !inKeepWindow(*row))
            return true;
        if (row->isCategory && row->view && m_content->y + row->top <= 0)
            candidate = row;
    }
    // The pinned copy follows the rows: a frame is due when it no longer matches them.
    const std::shared_ptr<TableRow> current = m_pinnedRow.lock();
    // Covers a new category reaching the top as well as the last one leaving it, when candidate is
    // null and current is not.
    if (candidate != current)
        return true;
    // Even with the right row pinned, a frame is due if the copy is gone or the row's own view
    // shows again beside it.
    return candidate && (!m_pinnedCopy || candidate->view->isVisible);
}

void TableView::frameStep(double frameTime)
{
    Weak<TableView> self(this);

    // The flags are set by a row drawn or deleted earlier, so the scroll height is corrected on
    // the frame after. Once something has been drawn it is at least the table's height: rows of
    // 150 in a table of 400 count as 400.
    if (m_viewMade || m_heightDirty) {
        m_scrollHeight = m_everRendered ? std::max(m_rowsHeight, height) : m_rowsHeight;
        m_viewMade = m_heightDirty = false;
    }

    // The motion runs first, so that the windows and the pinned row below are judged by this
    // frame's content position.
    m_motion.step(frameTime);

    // A press needs a finger that has stayed within the slop and has not pressed a row yet. Speed
    // is held at zero meanwhile, and the row is pressed on the first frame at or past
    // rowTouchDelay.
    if (m_touchId && m_initialPhase && !m_pressedRow) {
        m_motion.holdSpeedAtZero();
        TableCell* cell = touchedCell();
        if (cell && m_rowTouchesPermitted && frameTime - m_touchStartTime >= m_options.rowTouchDelay) {
            // The index can be used directly because touchedCell returns a cell only when its row
            // exists.
            auto pressed = m_rows[static_cast<size_t>(cell->index - 1)];
            m_pressedRow = pressed;
            m_pressedCell = Weak<TableCell>(cell);
            if (!emitTouch({ RowTouchPhase::press, cell, pressed.get(), cell, m_touchStartX, m_touchStartY }))
                return;
        }
    }

    // Comes before the pinned header, which considers only category rows that have a view,
    // including those drawn just now.
    manageRows();
    if (!self)
        return;
    updatePinnedHeader(); // draws a new pinned copy through onRowRender
    if (!self)
        return;

    // Any scaling of the table is undone at the end of the frame; hasFrameWork counts it as work
    // so that this line gets to run.
    if (xScale != 1 || yScale != 1)
        xScale = yScale = 1;
}

void TableView::manageRows()
{
    Weak<TableView> self(this);
    // By position, since a hook may insert or delete rows while we walk them.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The copied pointer keeps the record alive even if a hook takes it out of m_rows during
        // this step.
        const std::shared_ptr<TableRow> row = m_rows[i];
        if (row->isBeingDeleted)
            continue;
        if (!row->view) {
            row->status = RowStatus::notRendered;
            if (inRenderWindow(*row))
                renderRow(row);
        } else if (!row->isCategory && !m_options.dontDestroyRows && !inKeepWindow(*row)) {
            unrenderRow(row);
        }
        if (!self || m_finalized)
            return;
    }
}

void TableView::renderRow(const std::shared_ptr<TableRow>& row)
{
    auto& view = m_content->add<TableRowView>();
    view.index = row->index;
    view.id = row->id;
    view.isCategory = row->isCategory;
    view.status = RowStatus::building;
    view.params = row->params;
    view.y = row->top;

    const int cells = row->isCategory ? 1 : m_options.howManyInRow;
    const double spacing = m_options.horizontalSpace;
    // The cells share the scroll width evenly, each giving up one gap. For a width of 320, two
    // cells and a spacing of 10, each is 150 wide, at x 5 and 165.
    const double cellWidth = row->isCategory ? m_scrollWidth : m_scrollWidth / cells - spacing;
    for (int i = 1; i <= cells; ++i) {
        auto& cell = view.add<TableCell>();
        cell.name = "CELL " + std::to_string(i);
        cell.cellIndex = i;
        cell.index = row->index;
        cell.id = row->id;
        cell.isCategory = row->isCategory;
        cell.x = row->isCategory ? 0 : spacing / 2 + (i - 1) * (cellWidth + spacing);
        addExtent(cell, cellWidth, row->height);
        // Cells of a category row get no listeners, so they produce neither a press nor a tap.
        if (!row->isCategory) {
            cell.touchListener = [this](TouchEvent& event) { return onTouch(event); };
            cell.tapListener = [this](TapEvent& event) { return onCellTap(event); };
        }
    }

    // The view is linked and the flags are set before the hook runs, so a hook that updates or
    // deletes this row finds its view. Nothing may use the table after emitRow, as it may be gone.
    row->view = Weak<TableRowView>(view);
    row->status = RowStatus::building;
    m_viewMade = true;
    m_everRendered = true;
    emitRow("rowRender", m_options.onRowRender, view);
}

void TableView::unrenderRow(const std::shared_ptr<TableRow>& row)
{
    // Must come before the view is unlinked, since unpin uses that link to make the row's own view
    // visible again.
    if (m_pinnedRow.lock() == row)
        unpin();
    row->status = RowStatus::notRendered;
    TableRowView* view = row->view.get();
    // Unlinked before the hook, so the record already counts as undrawn while the hook still gets
    // the view. The record stays in m_rows and a later frame draws it again if it is near.
    row->view.reset();
    if (!view)
        return;
    view->status = RowStatus::notRendered;
    // The hook may remove the view itself or destroy the whole table, so the view is removed only
    // if it still exists.
    Weak<TableRowView> doomed(view);
    emitRow("rowRemove", m_options.onRowRemove, *view);
    if (TableRowView* still = doomed.get())
        still->removeSelf();
}

void TableView::emitRow(std::string_view name, const std::function<void(const RowEvent&)>& hook, TableRowView& view)
{
    if (!hook)
        return;
    auto call = hook; // the hook may destroy the table that holds it
    call(RowEvent { name, &view, this });
}

void TableView::updatePinnedHeader()
{
    if (!m_header)
        return;
    // The lowest category row whose top edge reached the table's top edge.
    std::shared_ptr<TableRow> candidate;
    for (auto& row : m_rows) {
        // Rows run from top to bottom, so the last match is the lowest. With categories at 0 and
        // 300 and the content at -320, the second one wins.
        if (row->isCategory && row->view && !row->isBeingDeleted && m_content->y + row->top <= 0)
            candidate = row;
    }
    const std::shared_ptr<TableRow> current = m_pinnedRow.lock();
    // The same row stays pinned, so the copy is kept and the hook is not called again; only the
    // row's own view is hidden once more.
    if (candidate && candidate == current && m_pinnedCopy) {
        candidate->view->isVisible = false;
        return;
    }
    unpin();
    if (candidate)
        pin(candidate);
}

// Hides the row's own view and draws a second one through onRowRender, sharing the same params.
// The hook can tell them apart by isPinnedCopy. The caller must make sure the row has a view.
void TableView::pin(const std::shared_ptr<TableRow>& row)
{
    Group* header = m_header.get();
    if (!header)
        return;
    m_pinnedRow = row;
    row->view->isVisible = false;
    auto& copy = header->add<TableRowView>();
    copy.index = row->index;
    copy.id = row->id;
    copy.isCategory = row->isCategory;
    copy.params = row->params;
    copy.isPinnedCopy = true;
    // It swallows what lands on it, so nothing under the header is touched through it.
    auto& extent = addExtent(copy, width, row->height);
    extent.touchListener = [](TouchEvent&) { return true; };
    extent.tapListener = [](TapEvent&) { return true; };
    // Stored before the hook runs, because nothing may touch the table after it.
    m_pinnedCopy = Weak<TableRowView>(copy);
    emitRow("rowRender", m_options.onRowRender, copy);
}

// Shows the original view again and removes the copy. Both links are weak, so it also works when
// either is gone or nothing is pinned.
void TableView::unpin()
{
    if (auto row = m_pinnedRow.lock()) {
        if (TableRowView* view = row->view.get())
            view->isVisible = true;
    }
    m_pinnedRow.reset();
    if (TableRowView* copy = m_pinnedCopy.get())
        copy->removeSelf();
    m_pinnedCopy.reset();
}

// Null for the background, for an object that no longer exists and for a row that is gone or
// sliding out, so callers may index m_rows with the result.
TableCell* TableView::touchedCell() const
{
    auto* cell = dynamic_cast<TableCell*>(m_touched.get());
    if (!cell || cell->isCategory || !row(cell->index) || row(cell->index)->isBeingDeleted)
        return nullptr;
    return cell;
}

bool TableView::emitTouch(const RowTouchEvent& event)
{
    if (!m_options.onRowTouch)
        return true;
    Weak<TableView> self(this);
    // A copy is called because the hook may destroy the table and the options that hold it. On a
    // false result the caller must return without touching a member.
    auto hook = m_options.onRowTouch;
    hook(event);
    return static_cast<bool>(self);
}

bool TableView::onTouch(TouchEvent& event)
{
    if (m_finalized)
        return true;
    // A touch on the table holds it awake: the press delay, the speed and the fling or glide
    // that may follow are measured frame by frame.
    wake();
    switch (event.phase) {
    case TouchPhase::began: {
        if (m_touchId && *m_touchId != event.id)
            return true; // one finger at a time
        m_touchId = event.id;
        m_touched = Weak<DisplayObject>(event.target);
        m_touchStartTime = event.time;
        m_touchStartX = event.x;
        m_touchStartY = event.y;
        m_initialPhase = true;
        m_ignoreTap = false;
        m_pressedRow.reset();
        m_pressedCell.reset();
        // A touch on a list that still runs only stops it.
        m_rowTouchesPermitted = !(std::abs(m_motion.speed()) > movingSpeed && !m_motion.isAtLimit());
        // Comes after the speed check above, which has to judge the list as the finger found it.
        m_motion.begin(event, *this);
        return true;
    }
    case TouchPhase::moved: {
        if (m_touchId != event.id)
            return true;
        // Both distances must stay under the slop of 20: 15 across and 10 down is still a resting
        // finger, 15 and 20 is not. Leaving the slop ends the initial phase for good, even if the
        // finger comes back.
        if (m_initialPhase && std::abs(event.x - event.xStart) < rowTouchSlop && std::abs(event.y - event.yStart) < rowTouchSlop) {
            m_motion.begin(event, *this);
            return true;
        }
        m_initialPhase = false;
        if (m_pressedRow) {
            // Cleared before the hook runs, so a cancelled press is not followed by a release.
            auto pressed = std::exchange(m_pressedRow, nullptr);
            if (!emitTouch({ RowTouchPhase::cancelled, m_touched.get(), pressed.get(), m_pressedCell.get(), event.x, event.y }))
                return true;
        }
        m_motion.move(event);
        return true;
    }
    case TouchPhase::ended:
    case TouchPhase::cancelled: {
        // An empty m_touchId also differs from the id, so an end without a tracked beginning is
        // ignored.
        if (m_touchId != event.id)
            return true;
        m_touchId.reset();
        m_initialPhase = false;
        // The swipe test below reads the speed that is left after the release.
        m_motion.release(event);

        DisplayObject* touched = m_touched.get();
        auto* touchedCell = dynamic_cast<TableCell*>(touched);
        TableRow* touchedRow = touchedCell ? row(touchedCell->index) : nullptr;
        if (std::abs(m_motion.speed()) < MomentumScrolling::restSpeed) {
            const double dx = event.x - event.xStart;
            const double dy = event.y - event.yStart;
            // A swipe must go further across than down and pass 50: dx -60 with dy 20 is
            // swipeLeft, dx 45 is nothing.
            if (std::abs(dx) > std::abs(dy) && std::abs(dx) > swipeThreshold) {
                const auto phase = dx < 0 ? RowTouchPhase::swipeLeft : RowTouchPhase::swipeRight;
                if (!emitTouch({ phase, touched, touchedRow, touchedCell, event.x, event.y }))
                    return true;
            }
        }
        if (m_pressedRow) {
            auto pressed = std::exchange(m_pressedRow, nullptr);
            // Keeps a tap that follows this release from being reported too. With a delay of 110,
            // a finger lifted after 80 ms gives a tap, one lifted after 200 ms a press and a
            // release.
            m_ignoreTap = true;
            emitTouch({ RowTouchPhase::release, m_touched.get(), pressed.get(), m_pressedCell.get(), event.x, event.y });
        }
        return true;
    }
    }
    return true;
}

bool TableView::onCellTap(TapEvent& event)
{
    if (m_finalized || !m_rowTouchesPermitted || m_ignoreTap)
        return true;
    auto* cell = dynamic_cast<TableCell*>(event.target);
    TableRow* tapped = cell ? row(cell->index) : nullptr;
    if (!tapped || tapped->isBeingDeleted)
        return true;
    emitTouch({ RowTouchPhase::tap, cell, tapped, cell, event.x, event.y });
    return true;
}

void TableView::deleteRow(int index, std::function<void()> onDone)
{
    TableRow* target = row(index);
    Console& console = m_engine.console();
    if (!target || target->isBeingDeleted) {
        console.write("WARNING: deleteRow( " + std::to_string(index) + " ) - Row does not exist");
        return;
    }
    if (target->isCategory) {
        console.write("Warning: deleting categories is not supported");
        return;
    }
    // Moving rows would shift under the deletion, so a fling that still has speed refuses it.
    if (m_motion.isFlinging() && m_motion.speed() != 0) {
        console.write("Warning: A row cannot be deleted whilst the tableView is scrolling");
        return;
    }

    const std::shared_ptr<TableRow> doomed = m_rows[static_cast<size_t>(index - 1)];
    // The record keeps its place and number until finishDelete, so the indexes of the rows below
    // do not change during the slide.
    doomed->isBeingDeleted = true;
    ++m_deleting;
    if (m_pressedRow == doomed)
        m_pressedRow.reset();

    TableRowView* view = doomed->view.get();
    if (!view) {
        // With no view there is nothing to slide, so the row goes at once and onDone runs before
        // deleteRow returns.
        finishDelete(doomed, std::move(onDone));
        return;
    }
    for (auto& child : view->children()) {
        child->touchListener = nullptr;
        child->tapListener = nullptr;
    }
    const double slide = view->localBounds().width() / 2;
    std::weak_ptr<TableRow> weakRow = doomed;
    // Drops the handles of finished slides, which would otherwise pile up with each deletion.
    std::erase_if(m_animations, [](const TransitionHandle& animation) { return !animation.isActive(); });
    wake();
    m_animations.push_back(m_engine.transitions().to(*view,
        Tween {
            .x = view->x - slide,
            .time = deleteMs,
            .easing = Easing::inQuad,
            .onComplete = [this, weakRow, onDone = std::move(onDone)]() mutable {
                if (auto row = weakRow.lock())
                    finishDelete(row, std::move(onDone));
            },
        }));
}

void TableView::finishDelete(const std::shared_ptr<TableRow>& doomed, std::function<void()> onDone)
{
    // Searched by record, not by index, because another deletion may have moved the row during its
    // slide.
    auto position = std::find(m_rows.begin(), m_rows.end(), doomed);
    if (position == m_rows.end())
        return;
    Weak<TableView> self(this);

    const double gap = doomed->height + m_options.verticalSpace;
    // The records jump to their final tops at once while the views glide there, so the window
    // tests already use the new places. A row at 100 below a deleted one of 40 with a gap of 10
    // goes to 50.
    for (auto it = position + 1; it != m_rows.end(); ++it) {
        TableRow& below = **it;
        below.top -= gap;
        if (TableRowView* view = below.view.get()) {
            below.glide = m_engine.transitions().to(*view, Tween { .y = below.top, .time = deleteMs, .easing = Easing::outQuad });
        }
    }

    if (TableRowView* view = doomed->view.get()) {
        Weak<TableRowView> gone(view);
        doomed->view.reset();
        doomed->status = RowStatus::notRendered;
        emitRow("rowRemove", m_options.onRowRemove, *view);
        if (!self)
            return;
        if (TableRowView* still = gone.get())
            still->removeSelf();
    }

    // The hook may have inserted or deleted rows, which makes the earlier iterator invalid.
    position = std::find(m_rows.begin(), m_rows.end(), doomed);
    if (position == m_rows.end())
        return;
    const auto from = static_cast<size_t>(position - m_rows.begin());
    m_rows.erase(position);
    --m_deleting;
    m_rowsHeight -= gap;
    renumberFrom(from);

    // Rows that no longer fill the table cannot be scrolled, so the list returns to its top
    // position.
    if (m_rowsHeight < height) {
        m_motion.cancel();
        m_content->y = topLimit();
    }
    m_heightDirty = true;
    wake();
    // Comes last because the callback may destroy the table.
    if (onDone)
        onDone();
}

// Takes the position of the first row after the removed one. Deleting row 2 of 4 passes 1, and
// rows 3 and 4 become 2 and 3. Ids given at insertion are replaced by the index here, in the cells
// too, since touches find their row through cell->index.
void TableView::renumberFrom(size_t position)
{
    for (size_t i = position; i < m_rows.size(); ++i) {
        TableRow& row = *m_rows[i];
        row.index = row.id = static_cast<int>(i) + 1;
        if (TableRowView* view = row.view.get()) {
            view->index = view->id = row.index;
            for (auto& child : view->children()) {
                if (auto* cell = dynamic_cast<TableCell*>(child.get()))
                    cell->index = cell->id = row.index;
            }
        }
    }
}

void TableView::updateRow(int index, RowParams params)
{
    TableRow* target = row(index);
    if (!target || target->isBeingDeleted) {
        m_engine.console().write("Warning: UpdateRow: incorrect row index");
        return;
    }
    const std::shared_ptr<TableRow> updated = m_rows[static_cast<size_t>(index - 1)];
    // Stored even when the row is out of the window; a row without a view is then drawn with it
    // when it comes near.
    updated->params = params ? std::move(params) : makeRowParams();
    if (!inRenderWindow(*updated)) {
        m_engine.console().write("No update because row is out of bounds");
        return;
    }
    unrenderRow(updated);
    wake();
}

void TableView::reloadData()
{
    // Asked for first, since an onRowRemove hook below may destroy the table.
    wake();
    Weak<TableView> self(this);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const std::shared_ptr<TableRow> row = m_rows[i];
        if (row->isBeingDeleted || !row->view || !inRenderWindow(*row))
            continue;
        unrenderRow(row);
        if (!self)
            return;
    }
}

std::vector<TableRowView*> TableView::returnAllVisibleRows() const
{
    std::vector<TableRowView*> visible;
    for (auto& row : m_rows) {
        // The render window reaches past the edges, so a listed view may lie just outside the
        // table. The pointers are good only until the view is removed.
        if (TableRowView* view = row->view.get(); view && !row->isBeingDeleted && inRenderWindow(*row))
            visible.push_back(view);
    }
    return visible;
}

void TableView::_finalize()
{
    // Set first, so that wake, onFrame and the touch handlers do nothing from here on, whatever
    // the clean-up below sets off.
    m_finalized = true;
    m_frames.cancel();
    m_motion.cancel();
    for (auto& animation : m_animations)
        animation.cancel();
    m_animations.clear();
    for (auto& row : m_rows)
        row->glide.cancel();
    unpin();
    if (Group* header = m_header.get())
        header->removeSelf();
    m_header.reset();
    m_touchId.reset();
}

}
