#pragma once

// What the programme guide's screens share: their base (guide::Screen), finding a programme in a
// day, cutting names to a byte limit, the items kept built around the view, the channel logo
// cells' picture, a failure told to the user (the apps screens tell theirs so too) and the
// first-use overlay.

#include "app/libs/api/records.h"
#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/audition.h"
#include "engine/display/Group.h"

#include <cstdint>
#include <initializer_list>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Clock;
}

namespace kalvo {
class Api;
}

namespace kalvo::guide {

// The position (from 1) of the programme that starts at `start`, if the list has one.
std::optional<int> positionOf(const ProgrammeList& list, int64_t start);
// Whether the store has a bucket for the day.
bool hasDay(const ProgrammeStore& store, int day);

// `text` when it is at most `limit` bytes long, else its first `limit` bytes, moved back to the
// start of a character cut in two, followed by "...".
std::string cutText(std::string_view text, size_t limit);
// "HH:MM - HH:MM" in local time.
std::string timeRange(const engine::Clock& clock, int64_t start, int64_t end);

// The items (from 1, `pitch` apart) a screen keeps built around the view: from `before` ahead of
// the one at the top of the view to `after` past it, within 1 and `count`.
std::pair<int, int> itemsAround(const ScrollView& scroll, double pitch, int before, int after, int count);

// Hides the built `groups` of an item out of `near` the view and shows them again once it is
// near, going by the first one's visibility; gives `near`.
bool keepInSight(bool near, bool built, std::initializer_list<engine::Group*> groups);

// How a screen shows a channel's logo in its cell.
struct LogoLook {
    double x = 0, y = 0;          // the picture's centre in the cell
    double width = 60, height = 30; // the picture's size, before `scale`
    double scale = 0.9;
    double placeholderWidth = 60, placeholderHeight = 30;
    bool placeholderShown = true;   // false: the placeholder is there but never shows
    bool placeholderOnFailure = true; // the placeholder stays when the download failed
    size_t idLimit = 10;              // the channel id shown in its place is cut to this
};

// Shows a channel's logo in `cell`: the picture named after the channel id in the temporary
// directory, or the placeholder while it is downloaded from the content server (the download is
// the view's); the channel id, cut to `look.idLimit` bytes, when it cannot be had.
void showLogo(View& view, engine::Group& cell, const std::string& channelId, const LogoLook& look);

// What the three guide screens (list, grid, timeline) share: the day they show, the channel list
// as they were built on it (a data reset that empties the Box link's list while the screen is
// up leaves their rows valid), their scroll view, the switch of the box to a channel and the
// details popup opened with the screen's refresh paused.
class Screen : public View {
protected:
    Screen(AppContext& context, const Value& params);

    // Runs 1 ms after the screen is placed, the channel list taken.
    virtual void start() = 0;
    // What the screen does at its end, the channel list still there.
    virtual void end() {}
    // Pauses (and resumes) the screen's own refresh while the details popup is open.
    virtual void pauseRefresh(bool pause);

    // Item `at` (from 0) of the channel list the screen was built on.
    const Channel& channel(size_t at) const { return (*m_channels)[at]; }
    size_t channelCount() const { return m_channels ? m_channels->size() : 0; }
    // The store's programmes of the screen's day for channel `at`, none when it has not them.
    ProgrammeList* programmes(size_t at) const;
    // Asks the Box link for channel `at`'s day.
    void requestDay(size_t at);

    // The screen's scroll view, kept by it.
    ScrollView& buildScroll(const ScrollOptions& options);
    ScrollView* scroll() const { return m_scroll.get(); }
    // The channels (from 1, `pitch` apart) to keep built around the view (itemsAround); none
    // without a scroll view or channels.
    std::optional<std::pair<int, int>> channelsAround(double pitch, int before, int after) const;
    // Once for an item: marks it `built`, shows its `group` and builds it `stagger` ms after the
    // item before it in this refresh (`delay` counts up the refresh's staggers).
    void buildInTurn(bool& built, engine::Group& group, double& delay, double stagger, std::function<void()> build);
    // Updates the scroll view's bars, which never show.
    void updateBars();

    // Switches the box to channel `i` (from 1), logged as `event`.
    void zap(int i, std::string_view event);
    // ... and flashes the logo cell tapped.
    void tapLogo(int i, const engine::Weak<engine::Group>& cell, std::string_view event);
    // Opens the details popup on channel `i` (from 1): on programme `index` of the day, or
    // without one on the channel's page; the refresh is paused until it closes.
    void openDetails(int i, std::optional<int> index);

    const int m_day;
    engine::TimerHandle m_refresh;

private:
    engine::Weak<ScrollView> m_scroll;
    std::vector<Channel> m_channelList;
    const std::vector<Channel>* m_channels = nullptr;
};

// The feedback of a tapped logo: the cell dims to half over 100 ms and comes back 100 ms later.
// The view owns both moves; a cell gone in between ends them.
void flashCell(View& view, const engine::Weak<engine::Group>& cell);

// Tells the user what went wrong in one short line, the catalogue's text under `textKey`, in
// an alert with the app's name and "OK".
void tell(View& view, std::string_view textKey);

// Opens the first-use overlay for a screen ("epg", "grid"), once per installation: marks it
// seen and saves just before opening the instruction popup. False when it was seen already.
bool openInstructionOnce(AppContext& context, std::optional<bool>& seen, std::string_view whatScreen, Callback onClosed = {});

}
