#pragma once

#include "app/libs/core/widget_momentumScrolling.h"
#include "engine/Engine.h"
#include "engine/core/Lifetime.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo {

class TableView;

// The caller's record of a row, shared by the row and its views, never copied. Any value
// fits; read it back with rowParams<T>().
using RowParams = std::shared_ptr<std::any>;

inline RowParams makeRowParams() { return std::make_shared<std::any>(); }
template<class T>
RowParams makeRowParams(T value) { return std::make_shared<std::any>(std::move(value)); }
// The record as a T, or null when it holds something else.
template<class T>
T* rowParams(const RowParams& params) { return params ? std::any_cast<T>(params.get()) : nullptr; }

enum class RowStatus { notRendered, building };

// The group handed to the hooks to draw a row. Its origin is the row's top-left corner at the
// table's left edge; its children are the cells. A normal row is drawn into its first cell, a
// category row into the view itself.
class TableRowView : public engine::Group {
public:
    int index = 0;
    int id = 0;
    bool isCategory = false;
    RowStatus status = RowStatus::building;
    RowParams params;
    // The pinned copy of a category row that stays at the table's top edge.
    bool isPinnedCopy = false;
};

// Cell i of a row: a group named "CELL i".
class TableCell : public engine::Group {
public:
    int cellIndex = 1;
    int index = 0;
    int id = 0;
    bool isCategory = false;
};

// The table's record of a row, one per inserted row in insertion order.
struct TableRow {
    int index = 0; // position from 1
    int id = 0;    // the id given at insertion, else the index
    bool isCategory = false;
    RowParams params;
    RowStatus status = RowStatus::notRendered;
    double height = 40;
    double top = 0; // in the content group
    double centre() const { return top + height / 2; }
    engine::Weak<TableRowView> view;
    bool isBeingDeleted = false;   // sliding out: no longer counted, touched or updated
    engine::Restartable<engine::TransitionHandle> glide; // closing the gap of a deleted row above
};

// What onRowRender and onRowRemove receive.
struct RowEvent {
    std::string_view name; // "rowRender" or "rowRemove"
    TableRowView* row = nullptr;
    TableView* target = nullptr;
};

enum class RowTouchPhase { press, release, cancelled, tap, swipeLeft, swipeRight };
std::string_view rowTouchPhaseName(RowTouchPhase phase);

// What onRowTouch receives. `target` is the touched object (a cell, or the background for a
// touch on a category row or on empty space); `cell` is the touched or pressed cell when
// there is one, and `row` its row's record (the pressed row's for press and release).
struct RowTouchEvent {
    RowTouchPhase phase = RowTouchPhase::press;
    engine::DisplayObject* target = nullptr;
    TableRow* row = nullptr;
    TableCell* cell = nullptr;
    double x = 0; // where the touch began (press) or where the finger is (every other phase)
    double y = 0;
};

struct TableViewOptions {
    double left = 0;
    double top = 0;
    std::optional<double> width;       // default: the content width
    std::optional<double> height;      // default: the content height
    std::optional<double> scrollWidth; // default: width
    double topPadding = 0;             // space above the first row; the topmost scroll position
    double bottomPadding = 0;          // extra space allowed below the last row
    double verticalSpace = 10;         // gap below every row
    double horizontalSpace = 10;       // gap between cells, half of it before the first
    int howManyInRow = 1;
    double rowTouchDelay = 110; // ms a touch rests on a row before it is pressed
    bool dontDestroyRows = false;
    bool horizontalScrollDisabled = false; // callers set it true; the content moves vertically only either way
    bool hideBackground = false;          // undrawn, still taking touches
    engine::Color backgroundColor { 1, 1, 1, 1 };
    std::function<void(const RowEvent&)> onRowRender;
    std::function<void(const RowEvent&)> onRowRemove;
    std::function<void(const RowTouchEvent&)> onRowTouch;
};

struct RowInsert {
    double rowHeight = 40;
    bool isCategory = false;
    RowParams params; // default: an empty record
    std::optional<int> id;
};

// A vertically scrolling list whose rows the caller draws on demand: a row gets its view only
// near the visible area (onRowRender) and loses it far from it (onRowRemove), unless
// dontDestroyRows is set. Touches on rows become row events for onRowTouch.
//
//  - Hooks run synchronously from touches and frames; they may insert, update and delete rows
//    (drawn on a later frame), and may even destroy the table.
//  - _finalize() stops the per-frame work and every animation the table started; a view keeps
//    the table (`keep(newTableView(...))`) and so never calls it itself.
//  - The table asks for frames only while it has work for them; at rest it keeps no frame
//    coming. Moving content() from outside takes effect on the next frame that comes.
class TableView : public engine::Container {
public:
    static constexpr double rowTouchSlop = 20;
    static constexpr double swipeThreshold = 50;
    static constexpr double movingSpeed = 0.05; // a touch on a list faster than this only stops it
    static constexpr double deleteMs = 500;

    TableView(engine::Engine& engine, TableViewOptions options);
    ~TableView() override;

    // Appends a row below the last one; it is drawn on the next frame that finds it near.
    void insertRow(RowInsert row = {});
    // Slides row `index` out and closes the gap; `onDone` runs once the slide has ended. Refused
    // with a console warning for a missing row, a category row and a moving list.
    void deleteRow(int index, std::function<void()> onDone = {});
    // Gives row `index` new params and draws it again on the next frame.
    void updateRow(int index, RowParams params);
    // Draws every row near the visible area again on the next frame.
    void reloadData();
    // The views of the rendered rows in the render window, in index order.
    std::vector<TableRowView*> returnAllVisibleRows() const;
    // Stops the per-frame work and every animation, and removes the pinned header. Call it
    // before discarding the table, or let its owner keep it (a view's keep).
    void _finalize();
    engine::Ending<TableView> ending() { return { *this, &TableView::_finalize }; }

    // Rows in the table, not counting those sliding out.
    size_t rowCount() const { return m_rows.size() - m_deleting; }
    // Row `index` from 1, or null.
    TableRow* row(int index) const;
    engine::Group& content() { return *m_content; }
    double scrollPosition() const { return m_content->y; }
    double scrollHeight() const { return m_scrollHeight; }
    double topLimit() const { return m_options.topPadding; }
    double bottomLimit() const { return -m_scrollHeight + height - m_options.bottomPadding; }
    const MomentumScrolling& motion() const { return m_motion; }
    // The pinned copy of a category row, while one is pinned.
    TableRowView* pinnedHeader() const { return m_pinnedCopy.get(); }

private:
    void onFrame(double frameTime);
    void frameStep(double frameTime);
    // Whether the next frame has work for the table: a touch, a motion, a slide, a row to draw
    // or drop, a pinned copy to change.
    bool hasFrameWork() const;
    // Asks for the next frame.
    void wake();
    void manageRows();
    void renderRow(const std::shared_ptr<TableRow>& row);
    void unrenderRow(const std::shared_ptr<TableRow>& row);
    void updatePinnedHeader();
    void pin(const std::shared_ptr<TableRow>& row);
    void unpin();
    bool inRenderWindow(const TableRow& row) const;
    bool inKeepWindow(const TableRow& row) const;
    void renumberFrom(size_t position);
    void finishDelete(const std::shared_ptr<TableRow>& row, std::function<void()> onDone);

    bool onTouch(engine::TouchEvent& event);
    bool onCellTap(engine::TapEvent& event);
    TableCell* touchedCell() const;
    // Sends a row event; false when the hook destroyed the table.
    bool emitTouch(const RowTouchEvent& event);
    void emitRow(std::string_view name, const std::function<void(const RowEvent&)>& hook, TableRowView& view);

    engine::Engine& m_engine;
    TableViewOptions m_options;
    double m_scrollWidth;
    engine::Rect* m_background;
    engine::Group* m_content;
    engine::Weak<engine::Group> m_header;
    MomentumScrolling m_motion;
    engine::FrameSubscription m_frames;
    bool m_finalized = false;

    std::vector<std::shared_ptr<TableRow>> m_rows;
    size_t m_deleting = 0;
    double m_rowsHeight = 0; // the rows' heights with their gaps
    double m_scrollHeight = 0;
    bool m_everRendered = false;
    bool m_viewMade = false;
    bool m_heightDirty = false;

    // The touch in progress.
    std::optional<int> m_touchId;
    engine::Weak<engine::DisplayObject> m_touched;
    double m_touchStartTime = 0;
    double m_touchStartX = 0, m_touchStartY = 0;
    bool m_initialPhase = false;
    bool m_rowTouchesPermitted = true;
    bool m_ignoreTap = false;
    engine::Weak<TableCell> m_pressedCell;
    std::shared_ptr<TableRow> m_pressedRow;

    std::weak_ptr<TableRow> m_pinnedRow;
    engine::Weak<TableRowView> m_pinnedCopy;
    std::vector<engine::TransitionHandle> m_animations;
};

// Builds a table view in `parent`.
TableView& newTableView(engine::Engine& engine, engine::Group& parent, TableViewOptions options);

}
