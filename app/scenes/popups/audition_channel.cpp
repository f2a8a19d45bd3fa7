/*
 * Lists a channel's programmes for one day as rows and handles the touches on them. build prepares
 * the content and starts a timer that has addRow draw one row per firing. A short touch opens the
 * programme, a vertical move is left to the scrolling page, and a hold lays an overlay with the
 * recording, info and reminder controls over the row. One overlay is open at a time, since holdRow
 * removes the last before building the next. Row numbers count from 1, slots in m_rows from 0.
 */
#include "app/scenes/popups/audition_channel.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/extend.h"
#include "app/scenes/guide.h"
#include "engine/Engine.h"

#include <cmath>
#include <utility>

namespace kalvo::popups::audition {

using namespace engine;

namespace {

constexpr double rowHeight = 50, rowPitch = 51;
constexpr double rowAddMs = 50;
constexpr int fadedRows = 9;
constexpr double rowFadeMs = 600;
constexpr double holdMs = 500;
constexpr double moveTolerance = 16;
constexpr double overlayFadeMs = 200;
constexpr size_t rowTitleLimit = 24;

}

ChannelPage::ChannelPage(const PageParts& parts, std::function<bool()> reacting, std::function<void(int k)> openProgramme)
    : Page(parts)
    , m_reacting(std::move(reacting))
    , m_openProgramme(std::move(openProgramme))
{
}

// False means no rows will follow, either because the page is gone or because a message stands in
// their place; true means the row timer is running.
bool ChannelPage::build()
{
    if (!m_page)
        return false;
    removeOverlay();
    // Must stop before the content is replaced, or firings left from the last build would add
    // their rows to the new list.
    m_rowTimer.cancel();
    m_rows.clear();
    Group& content = *freshContent();
    ScrollView* page = m_page.get();
    AppContext& context = m_popup.context;
    Display& display = context.engine.display();

    if (!m_day || m_day->empty()) {
        // A day the box has no programmes for says so, as the guide screens do.
        const std::string text = m_day ? std::string(context.strings["epg_no_data"]) : "Brak informacji";
        newText(context, &content, text, m_width / 2, 40, context.css["audition_listTitle"]);
        page->updateScrollBars(clearBars);
        return false;
    }
    // One reading of the clock serves all rows. Adding 40 rows takes 2 seconds, and a fresh
    // reading for each could mark two programmes as on air.
    m_rowsNow = context.engine.clock().wallSeconds();
    const size_t count = m_day->size();
    // Takes up the height of the whole list before any row is drawn: 10 programmes give 510,
    // centred at 255, so its top lies at 0.
    auto& extent = display.newRect(content, m_width / 2, rowPitch * static_cast<double>(count) / 2, m_width, rowPitch * static_cast<double>(count));
    extent.isVisible = false;
    m_rows.resize(count);
    m_rowTimer = m_popup.every(rowAddMs, static_cast<int>(count), [this](int firing) { addRow(firing); });
    return true;
}

void ChannelPage::addRow(int k)
{
    Group* content = m_content.get();
    ScrollView* page = m_page.get();
    if (!content || !page || !m_day || k < 1 || static_cast<size_t>(k) > m_day->size())
        return;
    AppContext& context = m_popup.context;
    const Programme& programme = (*m_day)[static_cast<size_t>(k - 1)];
    Display& display = context.engine.display();
    auto& row = display.newGroup(*content);
    row.x = m_width / 2;
    row.y = (k - 1) * rowPitch + rowHeight / 2;
    const bool live = onAir(programme, m_rowsNow);
    auto& face = display.newRect(row, 0, 0, m_width, rowHeight);
    if (live)
        face.fill = onAirBlue;
    else
        face.setFillColor(1, 1, 1);
    TextStyle timeStyle = context.css["audition_listTime"];
    TextStyle titleStyle = context.css["audition_listTitle"];
    TextStyle infoStyle = context.css["audition_listInfo"];
    if (live)
        timeStyle.color = titleStyle.color = infoStyle.color = ColorList { 255, 255, 255 };
    const double left = -m_width / 2;
    newText(context, &row, timeAsString(context.engine.clock(), static_cast<double>(programme.startTime)), left + 10, -8, timeStyle, "left");
    newText(context, &row, guide::cutText(programme.name.value_or("brak tytulu"), rowTitleLimit), left + 60, -10, titleStyle, "left");
    newText(context, &row, infoLine(programme, ", Odcinek "), left + 60, 6, infoStyle, "left");
    if (live) {
        const double length = m_width - 80;
        auto& track = display.newRect(row, left + 60 + length / 2, 17, length, 4);
        track.setFillColor(0.1, 0.1, 0.2);
        // progressOf gives a percentage. On a width of 320 the track is 240 long; at 50 the bar is
        // 120 wide and centred 60 past the track's start, so both begin at the same point.
        const double fill = progressOf(programme, m_rowsNow) * length / 100;
        if (fill > 0) {
            auto& bar = display.newRect(row, left + 60 + fill / 2, 17, fill, 4);
            bar.setFillColor(1, 1, 1);
        }
    }
    if (k <= fadedRows) {
        row.alpha = 0;
        m_popup.animate(row, { .alpha = 1, .time = rowFadeMs });
    }
    m_rows[static_cast<size_t>(k - 1)].group = Weak<Group>(row);
    row.touchListener = [this, k](TouchEvent& event) { return touchRow(k, event); };
    if (static_cast<size_t>(k) == m_day->size())
        page->updateScrollBars(clearBars);
}

bool ChannelPage::touchRow(int k, TouchEvent& event)
{
    if (!m_reacting() || static_cast<size_t>(k) > m_rows.size())
        return false;
    Row& row = m_rows[static_cast<size_t>(k - 1)];
    Group* group = row.group.get();
    if (!group)
        return false;
    Stage& stage = m_popup.context.engine.stage();
    switch (event.phase) {
    case TouchPhase::began:
        row.captured = true;
        row.touchId = event.id;
        stage.setFocus(group, event.id);
        row.hold = m_popup.after(holdMs, [this, k] { holdRow(k); });
        // The page hears the beginning too, so that a move past the tolerance scrolls it.
        return false;
    case TouchPhase::moved:
        // Only vertical travel counts: 16 still holds the row, 17 gives it up. Returning false
        // hands this and later moves to the page.
        if (row.captured && std::abs(event.y - event.yStart) > moveTolerance) {
            releaseRow(row);
            removeOverlay();
            return false;
        }
        return row.captured;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        // A hold or a scroll has already released the row, so lifting that finger opens nothing.
        if (!row.captured)
            return false;
        releaseRow(row);
        // The page heard the beginning of this touch, and since the event is consumed here it must
        // be told of the end as well.
        if (ScrollView* page = m_page.get(); page && page->touchListener)
            page->touchListener(event);
        if (event.phase == TouchPhase::ended) {
            removeOverlay();
            m_openProgramme(k);
        }
        return true;
    }
    return false;
}

void ChannelPage::releaseRow(Row& row)
{
    row.hold.cancel();
    row.captured = false;
    Stage& stage = m_popup.context.engine.stage();
    Group* group = row.group.get();
    if (group && stage.focus(row.touchId) == group)
        stage.setFocus(nullptr, row.touchId);
}

void ChannelPage::holdRow(int k)
{
    Row& row = m_rows[static_cast<size_t>(k - 1)];
    releaseRow(row);
    removeOverlay();
    if (Group* group = row.group.get())
        buildOverlay(k, *group);
}

void ChannelPage::buildOverlay(int k, Group& row)
{
    AppContext& context = m_popup.context;
    const Programme& programme = (*m_day)[static_cast<size_t>(k - 1)];
    Display& display = context.engine.display();
    auto& overlay = display.newGroup(row);
    m_overlay = Weak<Group>(overlay);
    overlay.alpha = 0;
    m_popup.animate(overlay, { .alpha = 1, .time = overlayFadeMs });
    auto& shade = display.newRect(overlay, 0, 0, m_width, rowHeight);
    shade.fill = Color { 1, 1, 1, 0.92f };
    const double left = -m_width / 2;
    // The close area fills the row left of the buttons: 80 wide on a 320-wide screen, wider
    // on a tablet, so that no part of the row stays uncovered.
    const double closeWidth = m_width - 240;
    auto& closeArea = display.newGroup(overlay);
    closeArea.x = left + closeWidth / 2;
    auto& black = display.newRect(closeArea, 0, 0, closeWidth, rowHeight);
    black.setFillColor(0, 0, 0);
    display.newImageRect(closeArea, "art/help-close.png", 40, 20);

    const ButtonProgramme acted { m_channelId, programme.name.value_or(""), programme.startTime, programme.endTime };
    // Measured from the row's left edge, the controls centre at m_width - 200, m_width - 120 and
    // m_width - 40: on a width of 320, at 120, 200 and 280. overlayTouch tests the same distances,
    // so the two must change together.
    auto recording = m_buttons.make(overlay, left + m_width - 200, 0, ButtonKind::recording, acted);
    auto reminder = m_buttons.make(overlay, left + m_width - 40, 0, ButtonKind::reminder, acted);
    auto& info = context.sprites.newSprite(overlay, "auditionButtonsSheet", "auditionButtonsSequence", "info_1");
    info.x = left + m_width - 120;
    info.xScale = info.yScale = 0.5;
    m_buttons.showState(recording);
    m_buttons.showState(reminder);

    // The overlay takes every touch on the row; what the finger began on acts on release.
    // The finger that held the row lifts over the overlay: only a touch begun on it acts.
    auto began = std::make_shared<std::optional<double>>();
    // The listener holds both buttons by shared pointer, which keeps them alive while answers are
    // pending; MarkButtons itself refers to them weakly.
    shade.touchListener = [this, began, k, recording, reminder, &shade](TouchEvent& event) {
        Stage& stage = m_popup.context.engine.stage();
        // Stores the touch as a distance from the row's left edge. With a width of 320, the
        // shade's centre at 160 and a touch at 200, that is 200 - 160 + 160 = 200, the info
        // control.
        if (event.phase == TouchPhase::began) {
            *began = event.xStart - shade.localToContent({ 0, 0 }).x + m_width / 2;
            stage.setFocus(&shade, event.id);
            return true;
        }
        if (event.phase == TouchPhase::ended || event.phase == TouchPhase::cancelled) {
            const std::optional<double> at = std::exchange(*began, std::nullopt);
            if (stage.focus(event.id) == &shade)
                stage.setFocus(nullptr, event.id);
            if (at && event.phase == TouchPhase::ended)
                overlayTouch(*at, k, recording, reminder);
        }
        return true;
    };
    shade.tapListener = [](TapEvent&) { return true; };
}

void ChannelPage::overlayTouch(double x, int k, const std::shared_ptr<MarkButton>& recording, const std::shared_ptr<MarkButton>& reminder)
{
    // Each control reaches 40 to either side. Neighbours share an edge, and the earlier test wins:
    // on a width of 320, 160 counts as recording.
    auto within = [&](double centre) { return std::abs(x - centre) <= 40; };
    if (within(m_width - 200)) {
        // A toggle that starts keeps the overlay open to show the new state; a button that does
        // not react, because its state is 0, unknown or being changed, closes it.
        if (!m_buttons.toggle(recording))
            removeOverlay();
    } else if (within(m_width - 120)) {
        removeOverlay();
        m_openProgramme(k);
    } else if (within(m_width - 40)) {
        if (!m_buttons.toggle(reminder))
            removeOverlay();
    } else {
        removeOverlay();
    }
}

void ChannelPage::removeOverlay()
{
    // Does nothing when no overlay is open, so callers need not check first.
    if (Group* overlay = m_overlay.get())
        overlay->removeSelf();
    m_overlay.reset();
}

}
