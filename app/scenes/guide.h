#pragma once

// What the programme guide's screens share: finding a programme in a day, cutting names to a
// byte limit, the channel logo cells' picture, a failure told to the user (the apps screens tell
// theirs so too) and the first-use overlay.

#include "app/libs/api/records.h"
#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"
#include "engine/display/Group.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

// How a screen shows a channel's logo in its cell.
struct LogoLook {
    double x = 0, y = 0;          // the picture's centre in the cell
    double width = 60, height = 30; // the picture's size, before `scale`
    double scale = 0.9;
    double placeholderWidth = 60, placeholderHeight = 30;
    bool placeholderShown = true;   // false: the placeholder is there but never shows
    bool placeholderOnFailure = true; // the placeholder stays when the download failed
};

// The channel logos of one screen: the picture named after the channel id in the temporary
// directory, or the placeholder while it is downloaded from the content server; the channel id
// (cut to 10 bytes) when it cannot be had. Downloads still pending end with cancelAll().
class ChannelLogos {
public:
    explicit ChannelLogos(View& view) : m_view(view) {}
    ~ChannelLogos() { cancelAll(); }
    ChannelLogos(const ChannelLogos&) = delete;
    ChannelLogos& operator=(const ChannelLogos&) = delete;

    void show(engine::Group& cell, const std::string& channelId, const LogoLook& look);
    void cancelAll();

private:
    View& m_view;
    std::set<std::string> m_started;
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
