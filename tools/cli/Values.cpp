/*
 * Checks and converts values the user types: box addresses, day ranges and start times. The
 * parsers return nothing on bad input and put a message for the user in `error`, while
 * isHostAndPort() answers just yes or no. Numbers go through wholeNumber(), which accepts a text
 * only as a whole, and the callers add their own limits. localTimeText() goes the other way and
 * writes a time in a form that parseStartTime() reads.
 */
#include "tools/cli/Values.h"

#include "app/libs/api/address.h"
#include "engine/core/Clock.h"

#include <charconv>

namespace kalvo::cli {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text must be used up to its end: "12x" stops at the x and is refused, as are an empty text
// and a number too large for the type. A leading minus is taken, a plus or a space is not.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value {};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

bool isHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    // A number means only the host it shows in four decimal numbers (address.h).
    if (address::isNumeric(host))
        return address::hostToSend(host) == host;
    size_t start = 0;
    for (;;) {
        const size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label comes from a dot at either end or from two in a row, so "box." and "a..b"
        // are refused.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            if (!isLetterOrDigit(c) && c != '-')
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::optional<int> dayNumber(std::string_view text, std::string& error)
{
    const std::optional<int> day = wholeNumber<int>(text);
    if (!day) {
        error = "\"" + std::string(text) + "\" is not a day number (0 today, 1 tomorrow, -1 yesterday)";
        return std::nullopt;
    }
    if (*day < firstDay || *day > lastDay) {
        error = "day " + std::to_string(*day) + " is out of range: the box keeps days " + std::to_string(firstDay) + " to " + std::to_string(lastDay);
        return std::nullopt;
    }
    return day;
}

}

bool isHostAndPort(std::string_view text)
{
    // The last colon splits off the port. "box:" is refused, because an empty port is no number.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return isHost(text);
    const std::optional<int> port = wholeNumber<int>(text.substr(colon + 1));
    for (char c : text.substr(colon + 1)) {
        if (!isDigit(c))
            return false;
    }
    return port && *port >= 1 && *port <= 65535 && isHost(text.substr(0, colon));
}

std::optional<DayRange> parseDayRange(std::string_view text, std::string& error)
{
    if (text == "all")
        return DayRange { .from = firstDay, .to = lastDay, .allAvailable = true };
    // "-1..2" splits into "-1" and "2". An open end such as "..3" is refused, since an empty text
    // is no day number.
    const size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        const std::optional<int> day = dayNumber(text, error);
        if (!day)
            return std::nullopt;
        return DayRange { .from = *day, .to = *day };
    }
    const std::optional<int> from = dayNumber(text.substr(0, dots), error);
    if (!from)
        return std::nullopt;
    const std::optional<int> to = dayNumber(text.substr(dots + 2), error);
    if (!to)
        return std::nullopt;
    // Equal ends pass: "1..1" is the same range as "1".
    if (*from > *to) {
        error = "the days run backwards: " + std::string(text) + " (write FROM..TO with FROM not after TO)";
        return std::nullopt;
    }
    return DayRange { .from = *from, .to = *to };
}

std::optional<std::time_t> parseStartTime(std::string_view text, std::string& error)
{
    // Digits alone are Unix seconds, even when they are as long as a written date. A number too
    // large for the type falls through and is refused as a date below.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        if (const std::optional<long long> seconds = wholeNumber<long long>(text))
            return static_cast<std::time_t>(*seconds);
    }
    // YYYY-MM-DD HH:MM[:SS], each field of fixed width.
    const auto field = [&](size_t at, size_t width) -> std::optional<int> {
        // Needed before substr(), which throws when the start lies past the end; the fields below
        // are read even from a text of the wrong length.
        if (at + width > text.size())
            return std::nullopt;
        for (char c : text.substr(at, width)) {
            if (!isDigit(c))
                return std::nullopt;
        }
        return wholeNumber<int>(text.substr(at, width));
    };
    // The length is tested first, so that the fixed positions after it exist. "2024-05-07T20:15"
    // has 16 characters and passes, as it does with a space for the T; 19 characters need a second
    // colon at position 16.
    const bool shaped = (text.size() == 16 || text.size() == 19) && text[4] == '-' && text[7] == '-' && (text[10] == ' ' || text[10] == 'T') && text[13] == ':' && (text.size() == 16 || text[16] == ':');
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2), minute = field(14, 2);
    // Without written seconds the time starts on the full minute.
    const auto second = text.size() == 19 ? field(17, 2) : std::optional<int>(0);
    if (!shaped || !year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59) {
        error = "\"" + std::string(text) + "\" is not a start time: give Unix seconds or a local time as YYYY-MM-DD HH:MM";
        return std::nullopt;
    }
    std::tm tm {};
    // std::tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    const std::time_t t = engine::fromLocalTime(tm);
    // mktime moves 31 February to March: such a date does not exist.
    const std::tm back = engine::localTime(t);
    // 2023-02-31 comes back as 3 March, so the day differs and the date is refused. Hours are not
    // compared, so a time that a clock change moves within the same day still passes.
    if (back.tm_mday != *day || back.tm_mon != *month - 1) {
        error = "\"" + std::string(text) + "\" is not a date of the calendar";
        return std::nullopt;
    }
    return t;
}

std::string localTimeText(std::time_t t)
{
    const std::tm tm = engine::localTime(t);
    char text[64];
    // Seconds are shown only when there are some, which gives the 16 or 19 characters that
    // parseStartTime() expects.
    std::strftime(text, sizeof text, tm.tm_sec != 0 ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
    return text;
}

}
