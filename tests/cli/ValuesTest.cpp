/*
 * Checks how words from the command line become addresses, day ranges and start times, and how a
 * time is written back as text. Tables pair accepted texts with near misses, so each rule is
 * pinned at its edge. The range and time parsers return an empty optional for a bad text and take
 * a string for the reason. The time test sets the zone first, because local texts mean nothing
 * without one.
 */
#include "tools/cli/Values.h"

#include "engine/core/Clock.h"

#include <gtest/gtest.h>

using namespace kalvo::cli;

TEST(Values, OnlyAHostAndAPortPassAsAnAddress)
{
    for (const char* text : { "192.168.1.20", "127.0.0.2:80", "box.local", "kalvo-box:8080", "a", "10.0.0.1:65535" })
        EXPECT_TRUE(isHostAndPort(text)) << text;
    // Ports run from 1 to 65535, so 0 and 65536 fail just outside the range; "box:8o" ends in a
    // letter.
    for (const char* text : { "", ":80", "box:", "box:0", "box:65536", "box:8o", "box:-1", "a..b", ".box", "box.", "-box", "box-",
             "box/path", "box?x=1", "box#x", "user@box", "http://box", "box:80/x", "[::1]:80", "box name", "bóx",
             // Numbers read otherwise than they show (octal, hexadecimal, fewer parts), or no host.
             "127.000.000.011", "010.0.0.1:80", "0x7f.0.0.11", "127.1", "2130706433", "box.0x10", "0.0.0.0", "000.000.000.000" })
        EXPECT_FALSE(isHostAndPort(text)) << text;
}

TEST(Values, DayRanges)
{
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> days;
    };
    // Days reach from -6 to 6, both ends included, and a single number is a range of one day.
    const Case cases[] = {
        { "0", std::pair(0, 0) },
        { "-1..1", std::pair(-1, 1) },
        { "-6..6", std::pair(-6, 6) },
        { "3..3", std::pair(3, 3) },
        { "2..1", std::nullopt },
        { "7", std::nullopt },
        { "-7..0", std::nullopt },
        { "0..", std::nullopt },
        { "..2", std::nullopt },
        { "1...2", std::nullopt },
        { "today", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        std::string error;
        const auto range = parseDayRange(c.text, error);
        // Fatal on a mismatch, since the lines below read c.days without checking it.
        ASSERT_EQ(range.has_value(), c.days.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->from, c.days->first) << c.text;
            EXPECT_EQ(range->to, c.days->second) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    std::string error;
    const auto all = parseDayRange("all", error);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->allAvailable);
    EXPECT_TRUE(all->contains(-6) && all->contains(6) && !all->contains(7));
}

TEST(Values, StartTimesAreUnixSecondsOrLocalTimes)
{
    engine::setTimeZone("Europe/Warsaw");
    std::string error;
    EXPECT_EQ(parseStartTime("1768503600", error), 1768503600);
    // 20:00 in Warsaw in winter is 19:00 UTC; in summer 18:00 UTC.
    EXPECT_EQ(parseStartTime("2026-01-15 20:00", error), 1768503600);
    EXPECT_EQ(parseStartTime("2026-01-15T20:00:30", error), 1768503630);
    EXPECT_EQ(parseStartTime("2026-07-15 20:00", error), 1784138400);
    // Parsing is strict: 30 February must not roll over into March, and one trailing space is
    // enough to refuse a time.
    for (const char* text : { "", "2026-02-30 20:00", "2026-01-15 24:00", "2026-01-15", "2026-1-15 20:00", "20:00", "-5", "1e9", "2026-01-15 20:00 " }) {
        EXPECT_FALSE(parseStartTime(text, error)) << text;
    }
    EXPECT_EQ(localTimeText(1768503600), "2026-01-15 20:00");
    // Seconds appear only when they are not zero, unlike in the line above.
    EXPECT_EQ(localTimeText(1768503630), "2026-01-15 20:00:30");
}
