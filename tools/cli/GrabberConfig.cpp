/*
 * Reads the grabber's settings from text and writes them back in the same form. Parsing goes line
 * by line and stops at the first line it cannot place, so the caller gets a whole configuration or
 * a reason. The order of channels is kept both ways; remarks are not.
 */
#include "tools/cli/GrabberConfig.h"

#include <algorithm>

namespace kalvo::cli {

namespace {

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}

std::optional<bool> GrabberConfig::fetches(std::string_view xmltvId) const
{
    // The parser keeps an id named twice, and the first line decides here.
    for (const auto& [id, fetched] : channels) {
        if (id == xmltvId)
            return fetched;
    }
    return std::nullopt;
}

std::optional<GrabberConfig> parseGrabberConfig(std::string_view text, std::string& error)
{
    GrabberConfig config;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline gives npos, which min turns into the text's size; start
        // then passes the end and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first mark splits: "channel!a=b" is the id "a=b", not fetched.
        const size_t mark = line.find_first_of("=!");
        const std::string_view key = trimmed(line.substr(0, mark));
        const std::string_view value = mark == std::string_view::npos ? std::string_view() : trimmed(line.substr(mark + 1));
        if (mark != std::string_view::npos && key == "channel" && !value.empty()) {
            config.channels.emplace_back(std::string(value), line[mark] == '=');
        } else if (mark != std::string_view::npos && key == "box" && line[mark] == '=') {
            // A later box line replaces an earlier one; an empty value is refused after the loop.
            config.box = std::string(value);
        } else {
            error = "line " + std::to_string(number) + " is no setting: \"" + std::string(line) + "\"";
            return std::nullopt;
        }
    }
    if (config.box.empty()) {
        error = "it names no box (a line box=ADDRESS)";
        return std::nullopt;
    }
    return config;
}

std::string grabberConfigText(const GrabberConfig& config)
{
    std::string text = "# tv_grab_kalvo: the box and the channels it fetches (channel=ID fetched, channel!ID not)\n";
    text += "box=" + config.box + "\n";
    for (const auto& [id, fetched] : config.channels)
        text += std::string("channel") + (fetched ? "=" : "!") + id + "\n";
    return text;
}

}
