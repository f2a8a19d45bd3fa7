/*
 * Shows the channels as a scrolling grid, two to a row, and turns touches on them into channel
 * switching or programme details. At the start each channel gets only an empty, hidden group at
 * its place; a repeating refresh then has the cells near the view built and asks for missing
 * programme data. A short touch on a cell zaps, a vertical move hands the touch over to scrolling,
 * and a long hold covers the cell with an overlay of two choices. The cell records tie this
 * together: touch handling, the hold timer and the overlay all read and change the same flags.
 */
#include "app/scenes/grid.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/guide.h"
#include "app/scenes/popups/instruction.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvo::scenes {

using namespace engine;

namespace {

constexpr double menuHeight = 60;
constexpr double rowPitch = 76;
constexpr double cellHeight = 75;
// A channel's share of the height: a 76-unit row holds two, so each adds 38 to the scrolled
// length.
constexpr double halfRow = 38; // two channels a row
constexpr double refreshMs = 200;
constexpr double buildStaggerMs = 25;
constexpr int channelsBefore = 2;
constexpr int channelsAfter = 16;
constexpr double holdMs = 500;
constexpr double moveTolerance = 16;
constexpr double instructionDelayMs = 300;
constexpr const char* zapText = "przełącz";
constexpr const char* infoText = "info";
constexpr const char* zapEvent = "Action: Tap_Logo_Grid";
const Color outline { 0.8f, 0.8f, 0.8f, 1 };

// Channel numbers passed between the methods count from 1, while m_cells and the base class's
// channel() and programmes() are indexed from 0, hence the i - 1 throughout.
class ChannelGrid final : public guide::Screen {
public:
    ChannelGrid(AppContext& context, const Value& params)
        : Screen(context, params)
    {
    }

private:
    struct Cell {
        Weak<Group> group; // created at start; holds the cell once built
        Weak<Group> cell;
        Weak<Group> overlay;
        bool exist = false;
        bool hasData = false; // the screen asked for the channel's day
        // Set when a hold opens the overlay and cleared by closeOverlays; until then the cell
        // ignores new touches.
        bool touchLocked = false;
        // True from the touch's beginning until it is lifted, cancelled, moved too far or turned
        // into a hold. Only a touch still captured at its end can zap.
        bool captured = false;
        int touchId = 0; // of the touch captured
        TimerHandle hold;
    };

    void start() override
    {
        Display& display = context.engine.display();
        const double w = display.contentWidth();
        ScrollView& scroll = buildScroll({ .top = menuHeight + context.settings.statusBarHeight, .bottom = 0 });
        const size_t count = channelCount();
        // The height reaches just past the last row: with 5 channels it is 38 * 5 + 76 = 266, and
        // the third row, centred at 228, ends at 265.5.
        auto& background = display.newRect(scroll, w / 2, 0, w, halfRow * double(count) + rowPitch);
        background.anchorY = 0;
        background.isVisible = false;
        background.isHitTestable = true;
        m_cells.resize(count);
        for (size_t i = 0; i < count; ++i) {
            auto& group = display.newGroup(scroll);
            const int channel = static_cast<int>(i + 1);
            // Odd channels go left and even ones right: 3 and 4 both give row 2, centred at y =
            // 152. Rows count from 1, so the first is centred one pitch down.
            const int row = channel % 2 ? (channel + 1) / 2 : channel / 2;
            group.x = channel % 2 ? w / 4 : 3 * w / 4;
            group.y = rowPitch * row;
            group.isVisible = false;
            m_cells[i].group = Weak<Group>(group);
        }
        updateBars();
        // Run once at once, so that the first cells need not wait for the timer's first 200 ms.
        refresh();
        m_refresh = every(refreshMs, 0, [this](int) { refresh(); });
        if (!context.saveData.instructionSeen.grid.value_or(false))
            after(instructionDelayMs, [this] { guide::openInstructionOnce(context, context.saveData.instructionSeen.grid, popups::instructionScreen::grid); });
        context.analytics.logEvent("Enter: Grid");
    }

    // An empty list counts as having programmes; only a missing one makes refresh ask for the day
    // or leaves the info choice idle.
    bool hasProgrammes(size_t i) const { return programmes(i) != nullptr; }

    void refresh()
    {
        const auto around = channelsAround(halfRow, channelsBefore, channelsAfter);
        if (!around)
            return;
        const auto [first, last] = *around;
        // One delay serves the whole pass, so that builds can be spread 25 ms apart instead of
        // falling in the same frame.
        double delay = 0;
        for (int i = 1; i <= static_cast<int>(m_cells.size()); ++i) {
            const size_t at = static_cast<size_t>(i - 1);
            Cell& cell = m_cells[at];
            Group* group = cell.group.get();
            if (!group)
                continue;
            if (!guide::keepInSight(i >= first && i <= last, cell.exist, { group }))
                continue;
            buildInTurn(cell.exist, *group, delay, buildStaggerMs, [this, i] { buildCell(i); });
            // The flag limits this screen to one request per channel, though refresh comes round
            // five times a second and the answer may take longer.
            if (!cell.hasData && !hasProgrammes(at)) {
                cell.hasData = true;
                requestDay(at);
            }
        }
    }

    // Runs later than the refresh that scheduled it, so the group is looked up afresh and may be
    // gone. The cell is a separate group inside it: dimming and touch focus act on the cell,
    // visibility on the outer group.
    void buildCell(int i)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Group* group = m_cells[at].group.get();
        if (!group || channelCount() == 0)
            return;
        const Channel& shown = channel(at);
        Display& display = context.engine.display();
        // One unit short of half the screen, which leaves a thin gap between the columns as the
        // 75-unit height does between rows.
        const double width = display.contentWidth() / 2 - 1;
        auto& cell = display.newGroup(*group);
        auto& frame = display.newRect(cell, 0, 0, width, cellHeight);
        frame.setFillColor(1, 1, 1);
        frame.strokeWidth = 1;
        frame.strokeColor = outline;
        guide::showLogo(*this, cell, shown.id, { .width = 120, .height = 60, .scale = 0.7, .placeholderWidth = 120, .placeholderHeight = 50, .placeholderShown = false });
        newText(context, &cell, shown.zap, width / 2 - 4, cellHeight / 2 - 10, context.css["small_channelNumber"], "right");
        cell.touchListener = [this, i](TouchEvent& event) { return touchCell(i, event); };
        m_cells[at].cell = Weak<Group>(cell);
        updateBars();
    }

    bool touchCell(int i, TouchEvent& event)
    {
        Cell& cell = m_cells[static_cast<size_t>(i - 1)];
        Group* group = cell.cell.get();
        if (!group)
            return false;
        Stage& stage = context.engine.stage();
        switch (event.phase) {
        case TouchPhase::began:
            // Tested before closeOverlays, which would clear the lock and remove this cell's own
            // overlay.
            if (cell.touchLocked)
                return false;
            closeOverlays();
            cell.captured = true;
            cell.touchId = event.id;
            stage.setFocus(group, event.id);
            group->alpha = 0.5;
            cell.hold = after(holdMs, [this, i] { holdCell(i); });
            // The scroll view hears the beginning too, so that a move past the tolerance scrolls.
            return false;
        case TouchPhase::moved:
            // Only vertical travel counts, and exactly 16 units still keeps the touch: from 200, a
            // move to 216 holds on and one to 217 lets go.
            if (cell.captured && std::abs(event.y - event.yStart) > moveTolerance) {
                releaseCell(cell, event.id);
                return false;
            }
            return cell.captured;
        case TouchPhase::ended:
        case TouchPhase::cancelled:
            // A hold that has already opened the overlay cleared this flag, so lifting the finger
            // afterwards does not zap as well.
            if (!cell.captured)
                return false;
            releaseCell(cell, event.id);
            if (event.phase == TouchPhase::ended)
                zap(i, zapEvent);
            // The scroll view saw this touch begin; it ends with it too.
            if (ScrollView* scroll = this->scroll(); scroll && scroll->touchListener)
                scroll->touchListener(event);
            return true;
        }
        return false;
    }

    // Cancelling the timer keeps the overlay from opening after the finger has left or begun to
    // scroll. Focus is given up only if this cell still has it, so another object's focus is not
    // taken away.
    void releaseCell(Cell& cell, int touchId)
    {
        cell.hold.cancel();
        cell.captured = false;
        if (Group* group = cell.cell.get()) {
            group->alpha = 1;
            if (context.engine.stage().focus(touchId) == group)
                context.engine.stage().setFocus(nullptr, touchId);
        }
    }

    // Called by the timer, with no touch event at hand, which is why the touch's id was stored
    // when it began.
    void holdCell(int i)
    {
        Cell& cell = m_cells[static_cast<size_t>(i - 1)];
        Group* group = cell.cell.get();
        if (!group || channelCount() == 0)
            return;
        group->alpha = 1;
        cell.captured = false;
        cell.touchLocked = true;
        if (context.engine.stage().focus(cell.touchId) == group)
            context.engine.stage().setFocus(nullptr, cell.touchId);
        buildOverlay(i, *group);
        context.analytics.logEvent("Action: Logos_hold");
    }

    void buildOverlay(int i, Group& cell)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Display& display = context.engine.display();
        const double w = display.contentWidth();
        auto& overlay = display.newGroup(cell);
        // Read once, as the overlay opens: programmes arriving while it is up do not enable info
        // until it is opened again.
        const bool infoWorks = hasProgrammes(at);
        // Builds one choice, a quarter of the screen wide. Centred at -w/8 and w/8, the two cover
        // the cell: for w = 320 they span -80 to 0 and 0 to 80.
        auto half = [&](double x, const char* text, std::function<void()> act) {
            auto& part = display.newGroup(overlay);
            part.x = x;
            auto& frame = display.newRect(part, 0, 0, w / 4, rowPitch);
            frame.setFillColor(1, 1, 1);
            frame.strokeWidth = 1;
            frame.strokeColor = outline;
            newText(context, &part, text, 0, 0, context.css["list_auditionsTitle"]);
            // Held by pointer so that the flag outlives this call and stays shared if the listener
            // is copied.
            auto captured = std::make_shared<bool>(false);
            part.touchListener = [this, captured, partRef = Weak<Group>(part), act = std::move(act)](TouchEvent& event) {
                Stage& stage = context.engine.stage();
                switch (event.phase) {
                case TouchPhase::began:
                    *captured = true;
                    stage.setFocus(partRef.get(), event.id);
                    return true;
                case TouchPhase::moved:
                    return *captured;
                case TouchPhase::ended:
                case TouchPhase::cancelled: {
                    if (!*captured)
                        return false;
                    *captured = false;
                    Group* self = partRef.get();
                    // Lifting the finger outside the half abandons the choice, and the overlay
                    // stays open.
                    const bool inside = self && self->contentBounds().contains({ event.x, event.y });
                    if (event.phase == TouchPhase::ended && inside)
                        act(); // may remove this overlay: the last thing done
                    return true;
                }
                }
                return false;
            };
        };
        half(-w / 8, zapText, [this, i] {
            zap(i, zapEvent);
            closeOverlays();
        });
        half(w / 8, infoText, [this, infoWorks, i] {
            if (!infoWorks)
                return;
            openDetails(i, std::nullopt);
            closeOverlays();
        });
        m_cells[at].overlay = Weak<Group>(overlay);
    }

    // Unlocks every cell, with or without an overlay, so it can be called at any time, even when
    // none is open.
    void closeOverlays()
    {
        for (Cell& cell : m_cells) {
            if (Group* overlay = cell.overlay.get())
                overlay->removeSelf();
            cell.overlay = {};
            cell.touchLocked = false;
        }
    }

    // Sized once in start; the timers and listeners keep channel numbers rather than references
    // and look their cell up here.
    std::vector<Cell> m_cells;
};

}

std::unique_ptr<View> newGrid(AppContext& context, const Value& params)
{
    return std::make_unique<ChannelGrid>(context, params);
}

}
