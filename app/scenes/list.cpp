/*
 * Shows the channels as scrolling rows, each with a logo and one programme of the day that can be
 * stepped forwards or back. start() makes two empty groups per channel, and refresh(), repeated
 * every 200 ms, fills those near the view in staggered steps: a placeholder and a request while
 * the store has no programmes, buildProgramme() once it has. Both the first fill and later steps
 * go through update(), which picks the programme and writes the texts. The Row records carry the
 * state between passes, and timers find their row again by its number.
 */
#include "app/scenes/list.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/guide.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvo::scenes {

using namespace engine;

namespace {

constexpr double menuHeight = 96;
constexpr double bottomInset = 34;
constexpr double rowHeight = 76;
// One more than the row's height, which leaves a gap of one unit: the first rows have their tops
// at 1, 78 and 155.
constexpr double rowPitch = 77;
constexpr double logoColumn = 80;
constexpr double textLeft = 90;
constexpr double titleY = 18; // from the row's top
constexpr double timeY = 36;
constexpr double barY = 54;
constexpr double barHeight = 5;
constexpr double refreshMs = 200;
constexpr double logoStaggerMs = 10;
constexpr double rowStaggerMs = 75;
constexpr int rowsBefore = 2;
constexpr int rowsAfter = 12;
// Counted in bytes, as cutText() does, so a title with multi-byte characters is cut after fewer
// than 24 of them.
constexpr size_t titleLimit = 24;
const Color barTrack { 0.85f, 0.85f, 0.85f, 1 };
const Color barFill { 0, 155 / 255.f, 1, 1 };

class ChannelList final : public guide::Screen {
public:
    ChannelList(AppContext& context, const Value& params)
        : Screen(context, params)
    {
        // A step that arrives before start() finds no rows and does nothing.
        on(listOperation::updateAuditionsInformation, [this](const Value& p) { step(p); });
    }

private:
    // A row goes from none to programme, by way of placeholder when the store has no data yet.
    // `programme` is set as soon as the build is scheduled, before the texts exist, so code that
    // needs the texts has to check `title` too.
    enum class RowState { none, placeholder, programme };
    // What the passes remember of one channel. The handles are weak, so each use has to check that
    // the object is still there.
    struct Row {
        Weak<Group> logo;
        Weak<Group> programme;
        bool logoBuilt = false;
        RowState state = RowState::none;
        bool requested = false; // the screen asked for the channel's day
        bool askedAgain = false; // ... and again, once the store had dropped it
        int index = 1;          // the programme shown, from 1
        int64_t shownStart = 0; // its start: a new copy of the day may number it otherwise
        Weak<Text> title, time;
        Weak<Rect> track, fill;
    };

    void start() override
    {
        Display& display = context.engine.display();
        const double top = menuHeight + context.settings.statusBarHeight;
        ScrollView& scroll = buildScroll({ .top = top, .bottom = bottomInset });
        scroll.y = scroll.top;
        const size_t count = channelCount();
        auto& background = display.newRect(scroll, display.centerX(), 0, display.contentWidth(), rowHeight * double(count) + 1);
        background.anchorY = 0;
        // Invisible, yet it still takes hits. It is added before the rows and so lies behind them.
        background.isVisible = false;
        background.isHitTestable = true;
        // Sized only here, so the row numbers held by timers and tap listeners, and references
        // into the vector, stay valid.
        m_rows.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const double rowTop = rowPitch * double(i) + 1;
            // The programme group is added first, so the logo group lies above it.
            auto& programme = display.newGroup(scroll);
            auto& logo = display.newGroup(scroll);
            for (Group* group : { &programme, &logo }) {
                group->y = rowTop;
                group->isVisible = false;
            }
            m_rows[i].logo = Weak<Group>(logo);
            m_rows[i].programme = Weak<Group>(programme);
        }
        updateBars();
        // The first pass runs at once instead of after 200 ms. The timer goes into the base's
        // m_refresh, which is what pauseRefresh() stops while the details popup is open.
        refresh();
        m_refresh = every(refreshMs, 0, [this](int) { refresh(); });
        context.analytics.logEvent("Enter: List");
    }

    // The day's programmes of channel `i` (from 0), none when the store has not them or they
    // are none.
    const ProgrammeList* shownProgrammes(int day, size_t i) const
    {
        // An empty list counts as a missing one: refresh() shows the placeholder for it, and a
        // caller that gets a list can rely on at least one programme, which the clamps to 1..size
        // need.
        if (!context.api || channelCount() == 0)
            return nullptr;
        const ProgrammeList* list = context.api->programmes(day, channel(i).id);
        return list && !list->empty() ? list : nullptr;
    }

    void refresh()
    {
        const auto rows = channelsAround(rowHeight, rowsBefore, rowsAfter);
        if (!rows)
            return;
        // Adds up over the whole pass to spread the building work. If two fresh rows both have
        // programmes, the first gets its logo after 10 ms and its programme after 85, the second
        // after 95 and 170.
        double delay = 0;
        for (int i = 1; i <= static_cast<int>(m_rows.size()); ++i) {
            Row& row = m_rows[static_cast<size_t>(i - 1)];
            Group* logo = row.logo.get();
            Group* programme = row.programme.get();
            if (!logo || !programme)
                continue;
            // A row out of sight is hidden if it was built and is otherwise left as it is, so its
            // day is not requested until it comes near.
            if (!guide::keepInSight(i >= rows->first && i <= rows->second, row.logoBuilt, { logo, programme }))
                continue;
            buildInTurn(row.logoBuilt, *logo, delay, logoStaggerMs, [this, i] { buildLogo(i); });
            const size_t at = static_cast<size_t>(i - 1);
            if (shownProgrammes(m_day, at)) {
                row.askedAgain = false;
                // Going back to none lets the next test schedule the programme in this same pass.
                if (row.state == RowState::placeholder) {
                    programme->clear();
                    programme->isVisible = false;
                    row.state = RowState::none;
                }
                // The state changes before the timer fires, which keeps later passes from
                // scheduling the row twice.
                if (row.state == RowState::none) {
                    row.state = RowState::programme;
                    programme->isVisible = true;
                    delay += rowStaggerMs;
                    after(delay, [this, i] { buildProgramme(i); });
                }
            } else if (row.state == RowState::none && !row.requested) {
                // `requested` limits this branch to one request per row; the placeholder then
                // stays until a pass finds programmes in the store.
                buildPlaceholder(*programme);
                row.state = RowState::placeholder;
                programme->isVisible = true;
                row.requested = true;
                requestDay(at);
            } else if (row.state == RowState::programme && !row.askedAgain && context.api) {
                // The store dropped the day this row shows (it was out of sight a while): the row
                // stands as it was, and the day comes again for its steps.
                row.askedAgain = true;
                requestDay(at);
            }
        }
    }

    void buildLogo(int i)
    {
        Group* logo = m_rows[static_cast<size_t>(i - 1)].logo.get();
        // This runs from a timer, so the group may be gone, or the screen may have ended, which a
        // channel count of 0 tells.
        if (!logo || channelCount() == 0)
            return;
        const Channel& shown = channel(static_cast<size_t>(i - 1));
        auto& cell = context.engine.display().newGroup(*logo);
        guide::showLogo(*this, cell, shown.id, { .x = logoColumn / 2, .y = 38 });
        newText(context, &cell, shown.zap, logoColumn - 4, rowHeight - 10, context.css["small_channelNumber"], "right");
        cell.tapListener = [this, i, cellRef = Weak<Group>(cell)](TapEvent&) {
            tapLogo(i, cellRef, "Action: Tap_Logo_List");
            return true;
        };
        updateBars();
    }

    // Draws into the same group the programme uses later, which is why refresh() clears it first.
    void buildPlaceholder(Group& group)
    {
        Display& display = context.engine.display();
        auto& background = display.newRect(group, display.centerX(), rowHeight / 2, display.contentWidth(), rowHeight);
        background.setFillColor(1, 1, 1);
        newText(context, &group, std::string(context.strings["epg_no_data"]), textLeft, rowHeight / 2, context.css["noAudition"], "left");
    }

    void buildProgramme(int i)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Row& row = m_rows[at];
        Group* group = row.programme.get();
        if (!group || channelCount() == 0)
            return;
        // Looked up afresh, as the store may have changed since refresh() scheduled this. Going
        // back to none leaves the row open to a later pass that finds the day again.
        const ProgrammeList* list = shownProgrammes(m_day, at);
        if (!list) {
            // The list went (a failed download elsewhere) before the row was built.
            row.state = RowState::none;
            return;
        }
        Display& display = context.engine.display();
        const double w = display.contentWidth();
        row.index = context.api->getAuditionIndex(m_day, channel(at).id);

        auto& background = display.newRect(*group, w / 2, rowHeight / 2, w, rowHeight);
        background.setFillColor(1, 1, 1);
        // The texts start empty; the update() call at the end fills them.
        row.title = Weak<Text>(newText(context, group, "", textLeft, titleY, context.css["list_auditionsTitle"], "left"));
        row.time = Weak<Text>(newText(context, group, "", textLeft, timeY, context.css["list_auditionsTime"], "left"));
        // Only days numbered below 2 get bars; on others the handles stay empty and update()
        // passes over them. On a screen 320 wide the track is 220 long, and a share of 25 makes
        // the fill 55.
        if (m_day < 2) {
            const double length = w - 100;
            auto& track = display.newRect(*group, textLeft, barY, length, barHeight);
            track.anchorX = 0;
            track.fill = barTrack;
            // Brought into 1..size before it becomes an index: 0 gives the first programme, a
            // number past the end the last.
            const size_t shown = std::clamp<size_t>(static_cast<size_t>(row.index), 1, list->size()) - 1;
            const double share = elapsedShare((*list)[shown]);
            auto& fill = display.newRect(*group, textLeft, barY, share * length / 100, barHeight);
            fill.anchorX = 0;
            fill.fill = barFill;
            row.track = Weak<Rect>(track);
            row.fill = Weak<Rect>(fill);
        }
        // The left 80 units belong to the logo: a tap there is consumed without opening the
        // details.
        group->tapListener = [this, i](TapEvent& tap) {
            if (tap.x > logoColumn)
                openRow(i);
            return true;
        };
        update(m_day, i, {});
    }

    // 100 less the remaining share in whole percent, at least 0.
    double elapsedShare(const kalvo::Programme& programme) const
    {
        const double now = context.engine.clock().wallSeconds();
        const double length = double(programme.endTime - programme.startTime);
        // Guards the division below against a programme with no length or with its end before its
        // start.
        if (length <= 0)
            return 0;
        // For a programme of 3600 s with 2700 s to go, 75 percent remain and the result is 25. One
        // that has not begun would come out negative and gives 0; one that has ended gives 100.
        const double share = 100 - std::floor(100 * (double(programme.endTime) - now) / length + 0.5);
        return std::clamp(share, 0.0, 100.0);
    }

    void update(int day, int i, std::string_view direction)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Row& row = m_rows[at];
        const ProgrammeList* list = shownProgrammes(day, at);
        if (!list)
            return;
        const int n = static_cast<int>(list->size());
        // The list may be a new copy with other numbering, so the position is found again by start
        // time before stepping. On the first fill shownStart is 0 and the index from
        // buildProgramme() stands; a start not in the list also leaves the number as it was.
        if (row.shownStart != 0)
            row.index = guide::positionOf(*list, row.shownStart).value_or(row.index);
        // Steps only from a valid position, and the clamp below holds the row at the ends: in a
        // list of 5, "right" from 5 gives 6 and then 5 again. An empty direction just rewrites the
        // texts.
        if (row.index >= 1 && row.index <= n) {
            if (direction == listDirection::next)
                ++row.index;
            else if (direction == listDirection::previous)
                --row.index;
        }
        row.index = std::clamp(row.index, 1, n);
        const kalvo::Programme& programme = (*list)[static_cast<size_t>(row.index - 1)];
        row.shownStart = programme.startTime;
        if (Text* title = row.title.get())
            title->setText(programme.name ? guide::cutText(*programme.name, titleLimit) : "xxx");
        if (Text* time = row.time.get())
            time->setText(guide::timeRange(context.engine.clock(), programme.startTime, programme.endTime));
        const double now = context.engine.clock().wallSeconds();
        // Strict on both sides, so at the exact start or end time the bars are hidden.
        const bool onAir = double(programme.startTime) < now && now < double(programme.endTime);
        for (Rect* bar : { row.track.get(), row.fill.get() }) {
            if (bar)
                bar->isVisible = onAir;
        }
    }

    void step(const Value& params)
    {
        // Without a day the screen's own is used; without a direction the rows are only written
        // again.
        const int day = member<int>(params, "whatDay").value_or(m_day);
        const std::string direction = member<std::string>(params, "whatDirection").value_or("");
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // The state alone is not enough: a row still waiting for its timer has no title and no
            // index of its own yet.
            if (m_rows[i].state == RowState::programme && m_rows[i].title)
                update(day, static_cast<int>(i + 1), direction);
        }
    }

    // The details of the programme the row shows now, however far it was stepped.
    void openRow(int i)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Row& row = m_rows[at];
        // When the store no longer has the day, the number last shown is used unchanged.
        if (const ProgrammeList* list = shownProgrammes(m_day, at))
            row.index = guide::positionOf(*list, row.shownStart).value_or(row.index);
        openDetails(i, row.index);
    }

    std::vector<Row> m_rows;
};

}

std::unique_ptr<View> newList(AppContext& context, const Value& params)
{
    return std::make_unique<ChannelList>(context, params);
}

}
