#pragma once

// The values that arguments carry, read strictly: a box address or a server goes straight
// into request addresses, so nothing but a host and a port gets through.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::cli {

// The days the app works with, as offsets from today.
inline constexpr int firstDay = -6;
inline constexpr int lastDay = 6;

// "HOST" or "HOST:PORT": a dotted IPv4 address of four decimal numbers without leading zeros
// (not 0.0.0.0) or a host name (letters, digits, "-" and "." in labels that neither begin nor
// end with "-") that a resolver does not read as a number, and a port from 1 to 65535.
bool isHostAndPort(std::string_view text);

// Days `from` to `to` (inclusive), or every day the box has data for.
struct DayRange {
    int from = 0;
    int to = 0;
    bool allAvailable = false;
    bool contains(int day) const { return allAvailable ? day >= firstDay && day <= lastDay : day >= from && day <= to; }
};
// "D", "FROM..TO" (days -6 to 6, FROM not after TO) or "all"; nothing, with the reason in
// `error`, for anything else.
std::optional<DayRange> parseDayRange(std::string_view text, std::string& error);

// A programme's start: whole Unix seconds, or a local time "YYYY-MM-DD HH:MM[:SS]" (a "T" may
// stand for the space). Nothing, with the reason in `error`, for anything else.
std::optional<std::time_t> parseStartTime(std::string_view text, std::string& error);

// Local time as "2026-01-15 20:00" (seconds when they are not zero).
std::string localTimeText(std::time_t t);

}
