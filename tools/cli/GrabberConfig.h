#pragma once

// The configuration file of tv_grab_kalvo, in the form the XMLTV project's grabbers share: one
// setting a line ("box=ADDRESS"), "#" beginning a remark, and a line per channel, "channel=ID"
// for a channel that is fetched and "channel!ID" for one that is not (IDs are XMLTV ids):
//
//     # tv_grab_kalvo: the box and the channels it fetches
//     box=192.168.1.20
//     channel=tele5.kalvo
//     channel!Film-2b1.kalvo

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo::cli {

struct GrabberConfig {
    std::string box; // HOST, HOST:PORT, or the name of a box in the app's saved list
    std::vector<std::pair<std::string, bool>> channels; // XMLTV id, fetched; in the file's order

    // Whether the channel is fetched; nothing for a channel the file does not name (one the
    // box has added since --configure).
    std::optional<bool> fetches(std::string_view xmltvId) const;
};

// The configuration in `text`; nothing, with the reason (and the line) in `error`, when a line
// is neither a setting nor a remark, or no box is named.
std::optional<GrabberConfig> parseGrabberConfig(std::string_view text, std::string& error);
// The file's text for `config`.
std::string grabberConfigText(const GrabberConfig& config);

}
