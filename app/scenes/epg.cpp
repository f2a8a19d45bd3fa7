#include "app/scenes/epg.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/guide.h"
#include "app/scenes/popups/instruction.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kalvo::scenes {

using namespace engine;

namespace {

constexpr double unitsPerSecond = 0.05;
constexpr double secondsPerUnit = 20;
constexpr double textThreshold = 50;  // units: narrower tiles show no texts
constexpr double charactersPerUnit = 0.1;
constexpr double rowHeight = 76;
constexpr double rowPitch = 77;
constexpr double logoColumn = 80;
constexpr double menuHeight = 96;
constexpr double timeBarHeight = 18;
constexpr double unitsPerHalfHour = 90;
constexpr double unitsPerHour = 180;
constexpr double labelGap = 6;
constexpr double textLeft = 8;
constexpr double bottomMarkBelow = 80;
constexpr double passWindowSeconds = 8000;
constexpr double firstTileDelayMs = 50;
constexpr double tileStaggerMs = 25;
constexpr double passCapMs = 400;
constexpr double passMs = 400;
constexpr double startPassMs = 200;
constexpr int startPasses = 4;
constexpr int clearingAfterPasses = 10;
constexpr double presentMs = 5000;
constexpr double firstPresentMs = 1000;
constexpr double flingSkip = 1; // units per ms: a faster vertical fling skips the pass
constexpr int rowsBefore = 1;
constexpr int rowsAfter = 10;
constexpr double instructionDelayMs = 300;
const Color comingBack { 0.957f, 0.957f, 0.957f, 1 };
const Color pastBack { 0.941f, 0.933f, 0.937f, 1 };
const Color onAirBack { 0, 155 / 255.f, 1, 1 };
const Color darkText { 40 / 255.f, 40 / 255.f, 40 / 255.f, 1 };
const Color whiteText { 1, 1, 1, 1 };
const Color noScheduleBack { 0.85f, 0.85f, 0.85f, 1 };
const Color labelGrey { 0.8f, 0.8f, 0.8f, 1 };

// A programme's tile (or a row's no-schedule bar): its background and texts, with what the
// present-moment refresh reads and how wide it is, so that its texts can keep to the visible
// part of it.
class Tile final : public Group {
public:
    enum class Look { coming, onAir, past };
    bool isProgramme = true; // false: the no-schedule bar
    int index = 0; // the programme's position in the channel's list, from 1
    int64_t startTime = 0;
    int64_t endTime = 0;
    double width = 0;
    Rect* back = nullptr;
    std::vector<Text*> texts;
    std::vector<std::string> fullTexts; // the texts before they are cut to the visible part
    Look look = Look::coming;

    // A tile begun left of `edge` (the visible area's left edge, in the row's units) shows its
    // texts from that edge, cut to the part of it that shows as the whole tile's are cut to its
    // width, so that a programme begun before the edge stays readable there. They never leave
    // the tile: near its end they go out of sight with it.
    void pinTexts(double edge)
    {
        const double shown = std::max(0.0, width - std::max(0.0, edge - x));
        const size_t limit = static_cast<size_t>(std::floor(shown * charactersPerUnit + 0.5));
        if (limit != m_limit) {
            m_limit = limit;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i]->setText(guide::cutText(fullTexts[i], limit));
        }
        double widest = 0;
        for (const Text* text : texts)
            widest = std::max(widest, text->width());
        const double shift = std::clamp(edge - x, 0.0, std::max(0.0, width - 2 * textLeft - widest));
        for (Text* text : texts)
            text->x = textLeft + shift;
    }

    void show(Look next)
    {
        if (next == look)
            return;
        look = next;
        back->fill = next == Look::onAir ? onAirBack : next == Look::past ? pastBack : comingBack;
        for (Text* text : texts)
            text->fill = next == Look::onAir ? whiteText : darkText;
    }

private:
    size_t m_limit = std::numeric_limits<size_t>::max(); // as the texts are cut now
};

class Timeline final : public guide::Screen {
public:
    Timeline(AppContext& context, const Value& params)
        : Screen(context, params)
    {
    }

private:
    struct Row {
        Weak<Group> tiles;
        bool station = false;
        bool askedAgain = false; // the screen asked again for a day the store dropped
        unsigned generation = 0; // tiles scheduled before a clearing are not built
        // The programmes with a tile, built or scheduled, by start time: a new copy of the day
        // (another download of it) comes unmarked, and must not get a second tile.
        std::unordered_set<int64_t> placed;
    };

    void start() override
    {
        Api* api = context.api.get();
        Display& display = context.engine.display();
        const double w = display.contentWidth();
        if (api) {
            m_t0 = api->helper().getInitialTime(m_day);
            m_dayEnd = m_t0 + api->helper().getTimeToMidnight(m_day);
        } else {
            m_t0 = context.engine.clock().wallTime();
            m_dayEnd = m_t0;
        }
        const double top = menuHeight + context.settings.statusBarHeight;
        ScrollView& scroll = buildScroll({ .top = top + timeBarHeight, .bottom = 0, .left = logoColumn, .right = 0, .enableHorizontal = true });
        scroll.placeTopView(*this);
        scroll.placeSideView(*this);
        scroll.sideView().y = scroll.y;
        scroll.topView().x = scroll.x;

        const size_t count = channelCount();
        auto& background = display.newRect(scroll, 0, 0, xOf(m_dayEnd), rowHeight * double(count));
        background.anchorX = background.anchorY = 0;
        background.isVisible = false;
        background.isHitTestable = true;
        m_rows.resize(count);

        buildTimeBar(top);
        if (m_day == 0) {
            auto& line = display.newLine(scroll.topView(), 0, 0, 0, display.contentHeight());
            line.setStrokeColor(onAirBack.r, onAirBack.g, onAirBack.b);
            m_line = Weak<Line>(line);
            line.x = xOf(nowSeconds());
            // Centred on the present moment, kept within the day.
            const double lowest = std::min(scroll.left, w - scroll.contentWidth() - scroll.right);
            scroll.x = std::clamp(w / 2 - line.x, lowest, scroll.left);
            scroll.topView().x = scroll.x;
            m_present = every(presentMs, 0, [this](int) { presentRefresh(); });
            after(firstPresentMs, [this] { presentRefresh(); });
        }
        // The black piece over the logo column, above everything.
        auto& corner = display.newRect(*this, 0, top, logoColumn + 1, timeBarHeight);
        corner.anchorX = corner.anchorY = 0;
        corner.setFillColor(0, 0, 0);

        if (count > 0)
            m_build = every(1, 0, [this](int) { buildNextChannel(); });
        m_pass = every(passMs, 0, [this](int) {
            if (ScrollView* view = this->scroll(); view && std::abs(view->velocityY) < flingSkip)
                tilePass();
        });
        m_startPasses = every(startPassMs, startPasses, [this](int) { tilePass(); });
        // Only when the view has moved: a still screen costs a comparison a frame.
        m_pinning = context.engine.scheduler().onFrameQuiet(guard([this](double) { pinRows(); }));
        if (!context.saveData.instructionSeen.epg.value_or(false)) {
            after(instructionDelayMs, [this] {
                pauseRefresh(true);
                guide::openInstructionOnce(context, context.saveData.instructionSeen.epg, popups::instructionScreen::epg, guard([this](const std::optional<Value>&) { pauseRefresh(false); }));
            });
        }
        context.analytics.logEvent("Enter: Epg");
    }

    // What this screen marked as shown is free for the next one.
    void end() override
    {
        if (!context.api)
            return;
        for (auto& [day, bucket] : context.api->returnChannelsData()) {
            for (size_t at = 0; at < channelCount(); ++at) {
                auto list = bucket.find(channel(at).id);
                if (list == bucket.end())
                    continue;
                for (kalvo::Programme& programme : list->second)
                    programme.exist = false;
            }
        }
    }

    double xOf(std::time_t t) const { return double(t - m_t0) * unitsPerSecond; }
    double nowSeconds() const { return context.engine.clock().wallSeconds(); }
    double xOf(double t) const { return (t - double(m_t0)) * unitsPerSecond; }
    static double rowY(int row) { return rowPitch * row - rowHeight / 2; }

    void pauseRefresh(bool pause) override
    {
        for (TimerHandle* timer : { &m_build, &m_pass, &m_startPasses, &m_present }) {
            if (pause)
                timer->pause();
            else
                timer->resume();
        }
    }

    void buildTimeBar(double top)
    {
        Display& display = context.engine.display();
        const double w = display.contentWidth();
        Group& bar = display.newGroup(scroll()->topView());
        int h0 = 0;
        if (m_day == 0 && context.api)
            h0 = context.api->helper().returnEpgDownloadTime().tm_hour;
        const double right = (23 - h0) * unitsPerHour + 50 + w;
        auto& back = display.newRect(bar, -w, top, right + w, timeBarHeight);
        back.anchorX = back.anchorY = 0;
        back.setFillColor(0, 0, 0);
        TextStyle style = context.css["small_channelNumber"];
        for (int k = 0; k <= 2 * (23 - h0) + 2; ++k) {
            const std::string label = std::to_string(h0 + k / 2) + (k % 2 ? ":30" : ":00");
            auto& text = newText(context, &bar, label, unitsPerHalfHour * k + labelGap, top + timeBarHeight / 2, style, "left");
            text.fill = labelGrey;
        }
    }

    void buildNextChannel()
    {
        if (m_built >= static_cast<int>(channelCount())) {
            m_build.cancel();
            return;
        }
        ++m_built;
        buildChannel(m_built);
        if (m_built == static_cast<int>(channelCount())) {
            m_build.cancel();
            tilePass();
        }
    }

    void buildChannel(int i)
    {
        ScrollView* scroll = this->scroll();
        if (!scroll)
            return;
        Display& display = context.engine.display();
        const size_t at = static_cast<size_t>(i - 1);
        const Channel& shown = channel(at);
        m_rows[at].tiles = Weak<Group>(display.newGroup(*scroll));

        auto& cell = display.newGroup(scroll->sideView());
        cell.x = logoColumn / 2;
        cell.y = rowY(i);
        auto& back = display.newRect(cell, 0, 0, logoColumn, rowHeight);
        back.setFillColor(1, 1, 1);
        guide::showLogo(*this, cell, shown.id, { .placeholderOnFailure = false });
        newText(context, &cell, shown.zap, logoColumn / 2 - 4, rowHeight / 2 - 10, context.css["small_channelNumber"], "right");
        const kalvo::ProgrammeList* list = programmes(at);
        m_rows[at].station = list && !list->empty();
        cell.tapListener = [this, i, cellRef = Weak<Group>(cell)](TapEvent&) {
            tapLogo(i, cellRef, "Action: Tap_Logo_Epg");
            return true;
        };
        if (i == static_cast<int>(channelCount())) {
            auto& mark = display.newRect(*scroll, 1, rowY(i) + bottomMarkBelow, 1, 1);
            mark.isVisible = false;
        }
        updateBars();
    }

    // The rows the tile pass works on: r - 1 to r + 10 around the top visible row r.
    std::pair<int, int> passRows(const ScrollView& scroll) const
    {
        return guide::itemsAround(scroll, rowHeight, rowsBefore, rowsAfter, m_built);
    }

    // Keeps the texts of the rows around the visible ones at the visible area's left edge.
    void pinRows()
    {
        ScrollView* scroll = this->scroll();
        if (!scroll)
            return;
        const double edge = scroll->left - scroll->x;
        const auto rows = passRows(*scroll);
        if (edge == m_pinnedEdge && rows == m_pinnedRows)
            return;
        m_pinnedEdge = edge;
        m_pinnedRows = rows;
        for (int i = rows.first; i <= rows.second; ++i) {
            if (Group* tiles = m_rows[static_cast<size_t>(i - 1)].tiles.get()) {
                for (auto& child : tiles->children()) {
                    if (auto* tile = dynamic_cast<Tile*>(child.get()))
                        tile->pinTexts(edge);
                }
            }
        }
    }

    void tilePass()
    {
        ScrollView* scroll = this->scroll();
        if (!scroll || channelCount() == 0 || !context.api)
            return;
        const auto [first, last] = passRows(*scroll);
        const double windowStart = double(m_t0) - secondsPerUnit * scroll->x;
        const double windowEnd = windowStart + passWindowSeconds;
        const bool dayKnown = guide::hasDay(context.api->returnChannelsData(), m_day);
        double delay = firstTileDelayMs;
        for (int i = first; i <= last; ++i) {
            const size_t at = static_cast<size_t>(i - 1);
            Row& row = m_rows[at];
            Group* tiles = row.tiles.get();
            if (!tiles)
                continue;
            kalvo::ProgrammeList* list = programmes(at);
            bool capped = false;
            if (list) {
                row.askedAgain = false;
                for (kalvo::Programme& programme : *list) {
                    // Nothing of a programme over by the day's start lies on the timeline.
                    if (programme.exist || programme.endTime <= m_t0 || double(programme.startTime) > windowEnd || double(programme.endTime) < windowStart)
                        continue;
                    if (row.placed.contains(programme.startTime)) {
                        programme.exist = true;
                        continue;
                    }
                    if (delay >= passCapMs) {
                        capped = true;
                        break;
                    }
                    programme.exist = true;
                    row.placed.insert(programme.startTime);
                    delay += tileStaggerMs;
                    after(delay, [this, i, start = programme.startTime, generation = row.generation] { buildTile(i, start, generation); });
                }
            }
            if (tiles->numChildren() == 0 && !row.station && dayKnown && !list) {
                buildNoSchedule(i, *tiles);
                requestDay(at);
            }
            if (!row.station && list && !list->empty()) {
                row.station = true;
                tiles->clear();
            }
            if (row.station && !list && dayKnown && !row.askedAgain) {
                // The store dropped the row's day while it was out of sight: its tiles stand,
                // and the day comes again for the times not drawn yet.
                row.askedAgain = true;
                requestDay(at);
            }
            if (capped || delay >= passCapMs)
                break;
        }

        if (++m_passes > clearingAfterPasses && scroll->velocityX == 0 && scroll->velocityY == 0) {
            m_passes = 0;
            for (int i = 1; i <= m_built; ++i) {
                if (i >= first && i <= last)
                    continue;
                const size_t at = static_cast<size_t>(i - 1);
                Row& row = m_rows[at];
                Group* tiles = row.tiles.get();
                if (!tiles || tiles->numChildren() == 0 || !row.station)
                    continue;
                if (kalvo::ProgrammeList* list = programmes(at)) {
                    for (kalvo::Programme& programme : *list)
                        programme.exist = false;
                }
                tiles->clear();
                row.placed.clear();
                ++row.generation;
            }
        }
    }

    void buildTile(int i, int64_t startTime, unsigned generation)
    {
        const size_t at = static_cast<size_t>(i - 1);
        Row& row = m_rows[at];
        Group* tiles = row.tiles.get();
        if (!tiles || row.generation != generation)
            return;
        kalvo::ProgrammeList* list = programmes(at);
        const std::optional<int> position = list ? guide::positionOf(*list, startTime) : std::nullopt;
        if (!position) {
            row.placed.erase(startTime); // the day changed under it: a later pass sees to it
            return;
        }
        const size_t k = static_cast<size_t>(*position);
        const kalvo::Programme& programme = (*list)[k - 1];
        Display& display = context.engine.display();

        // From its own start (or the day's, for one begun before) to its end; the last one, or
        // one running past midnight, to the day's end.
        const double start = double(programme.startTime);
        const double end = double(programme.endTime);
        const double t0 = double(m_t0);
        const double length = std::floor((end - start) * unitsPerSecond + 0.5);
        double left = (start - t0) * unitsPerSecond;
        double width = length;
        if (start < t0) {
            left = 0;
            width = length - (t0 - start) * unitsPerSecond;
        }
        if (k == list->size() || end > double(m_dayEnd))
            width = (double(m_dayEnd) - std::max(start, t0)) * unitsPerSecond;

        auto& tile = tiles->add<Tile>();
        tile.x = left;
        tile.y = rowY(i);
        tile.index = static_cast<int>(k);
        tile.startTime = programme.startTime;
        tile.endTime = programme.endTime;
        tile.width = width;
        auto& back = display.newRect(tile, width / 2, 0, std::max(0.0, width - 1), rowHeight);
        back.fill = comingBack;
        tile.back = &back;
        back.tapListener = [this, i, tileRef = Weak<Tile>(tile)](TapEvent&) {
            if (Tile* tapped = tileRef.get())
                openTile(i, *tapped);
            return true;
        };
        if (width > textThreshold) {
            const size_t limit = static_cast<size_t>(std::floor(width * charactersPerUnit + 0.5));
            std::vector<std::string> lines { programme.name.value_or("brak tytulu") };
            if (programme.episodeNum) {
                const auto pieces = Helper::strsplit(".", *programme.episodeNum);
                if (pieces.size() > 1)
                    lines.push_back("Odc. " + pieces[1]);
            }
            if (programme.subcategory)
                lines.push_back(*programme.subcategory);
            double y = -rowHeight / 4;
            for (size_t n = 0; n < lines.size(); ++n) {
                const TextStyle style = context.css[n == 0 ? "list_auditionsTime" : "audition_listInfo"];
                auto& text = newText(context, &tile, guide::cutText(lines[n], limit), textLeft, y, style, "left");
                text.fill = darkText;
                tile.texts.push_back(&text);
                tile.fullTexts.push_back(std::move(lines[n]));
                y += rowHeight / 4;
            }
        }
        tile.pinTexts(m_pinnedEdge);
        updateBars();
        if (m_day == 0)
            colour(tile, nowSeconds());
    }

    // Its text keeps to the visible area's left edge, as a tile's do: the bar spans the day,
    // and today opens at the present moment, far from the day's start.
    void buildNoSchedule(int i, Group& tiles)
    {
        Display& display = context.engine.display();
        const double width = xOf(m_dayEnd);
        auto& bar = tiles.add<Tile>();
        bar.isProgramme = false;
        bar.y = rowY(i);
        bar.width = width;
        auto& back = display.newRect(bar, width / 2, 0, width, rowHeight);
        back.fill = noScheduleBack;
        bar.back = &back;
        bar.fullTexts.emplace_back(context.strings["epg_no_data"]);
        bar.texts.push_back(&newText(context, &bar, bar.fullTexts.back(), textLeft, 0, context.css["noAudition"], "left"));
        bar.pinTexts(m_pinnedEdge);
        bar.tapListener = [](TapEvent&) { return true; };
        updateBars();
    }

    static void colour(Tile& tile, double now)
    {
        if (double(tile.startTime) <= now && now <= double(tile.endTime))
            tile.show(Tile::Look::onAir);
        else if (double(tile.endTime) < now)
            tile.show(Tile::Look::past);
    }

    void presentRefresh()
    {
        const double now = nowSeconds();
        if (Line* line = m_line.get())
            line->x = xOf(now);
        for (Row& row : m_rows) {
            Group* tiles = row.tiles.get();
            if (!tiles)
                continue;
            for (auto& child : tiles->children()) {
                if (auto* tile = dynamic_cast<Tile*>(child.get()); tile && tile->isProgramme)
                    colour(*tile, now);
            }
        }
    }

    // The tile's programme, numbered as the store's day numbers it now.
    void openTile(int i, const Tile& tile)
    {
        const kalvo::ProgrammeList* list = programmes(static_cast<size_t>(i - 1));
        openDetails(i, list ? guide::positionOf(*list, tile.startTime).value_or(tile.index) : tile.index);
    }

    Weak<Line> m_line;
    std::time_t m_t0 = 0;
    std::time_t m_dayEnd = 0;
    std::vector<Row> m_rows;
    int m_built = 0;  // logo cells built
    int m_passes = 0; // tile passes since the last clearing
    // Where the texts were last kept to: the visible left edge and the rows around the view.
    double m_pinnedEdge = 0;
    std::pair<int, int> m_pinnedRows;
    TimerHandle m_build, m_pass, m_startPasses, m_present;
    FrameSubscription m_pinning;
};

}

std::unique_ptr<View> newEpg(AppContext& context, const Value& params)
{
    return std::make_unique<Timeline>(context, params);
}

}
