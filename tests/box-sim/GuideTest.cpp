// The generated guide: a channel list with the awkward ids real boxes have, and programmes that
// fill every day without gaps and are the same however the range is asked for.

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "box-sim/Guide.h"

namespace boxsim {
namespace {

TEST(GuideChannels, HoldTheProbeChannelAndIdsThatNeedEncoding) {
    const Guide guide(GuideSettings{.channels = 40});
    ASSERT_EQ(guide.channels().size(), 40u);
    EXPECT_EQ(guide.channels().front().id, "tele5");
    // Between them these ids hold a plus, spaces, an ampersand and a letter outside ASCII.
    for (const char* id : {"Film+1", "Info 24", "Sport+ HD", "Dom&Ogród"}) EXPECT_TRUE(guide.channel(id)) << id;
    ASSERT_TRUE(guide.channel("region"));
    EXPECT_FALSE(guide.channel("region")->hasLogo);

    std::set<std::string> ids;
    std::set<int> zaps;
    for (const Channel& channel : guide.channels()) {
        ids.insert(channel.id);
        zaps.insert(channel.zap);
    }
    // Duplicates collapse in a set, so 40 entries from 40 channels prove that every id and every
    // zap number is unique.
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(zaps.size(), 40u);
}

TEST(GuideChannels, GrowBeyondTheNamedOnesAndKeepTheProbeChannelWhenFew) {
    const Guide many(GuideSettings{.channels = 500});
    EXPECT_EQ(many.channels().size(), 500u);
    // Channels past the named ones take their id from their position, counted from 1: the 500th is
    // "kanal-500".
    EXPECT_EQ(many.channels().back().id, "kanal-500");
    const Guide one(GuideSettings{.channels = 1});
    ASSERT_EQ(one.channels().size(), 1u);
    EXPECT_EQ(one.channels().front().id, "tele5");
    const Guide hostile(GuideSettings{.channels = 3, .hostileIds = true});
    // The id climbs out of a folder if it is used unencoded as a file name. It must be present
    // even in a list of three.
    EXPECT_TRUE(hostile.channel("../../tmp/kalvo-escape"));
}

class GuideProgrammes : public ::testing::Test {
protected:
    const Guide guide{GuideSettings{.channels = 40, .seed = 7}};
    // Local midnight at the start of the current day; the second argument is a distance in days.
    const long long today = localMidnight(std::time(nullptr), 0);
};

TEST_F(GuideProgrammes, FillEachDayInOrderWithoutGaps) {
    for (const Channel& channel : guide.channels()) {
        const auto list = guide.programmes(channel, today, today + 86400);
        // Fatal, because front() and back() below need a list that is not empty.
        ASSERT_GT(list.size(), 5u) << channel.id;
        // Programmes are returned whole: the first may begin before midnight and the last may end
        // after the range.
        EXPECT_LE(list.front().startTime, today);
        EXPECT_GE(list.back().endTime, today + 86400);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_LT(list[i].startTime, list[i].endTime);
            EXPECT_FALSE(list[i].name.empty());
            if (i > 0) {
                EXPECT_EQ(list[i].startTime, list[i - 1].endTime) << channel.id << " at " << i;
            }
        }
    }
}

TEST_F(GuideProgrammes, AreTheSameHoweverTheRangeIsCut) {
    const Channel& channel = *guide.channel("Film+1");
    const auto whole = guide.programmes(channel, today, today + 2 * 86400);
    // 30,000 seconds after midnight is 08:20, a cut that need not fall on a programme boundary.
    auto pieces = guide.programmes(channel, today, today + 30000);
    for (const Programme& programme : guide.programmes(channel, today + 30000, today + 2 * 86400)) {
        // A programme running across the cut is in both lists. If one from 08:00 to 09:00 ends the
        // first piece, it comes again at the head of the second; 08:00 is before 09:00, so it is
        // not added twice.
        if (programme.startTime >= pieces.back().endTime) pieces.push_back(programme);
    }
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].startTime, pieces[i].startTime);
        EXPECT_EQ(whole[i].name, pieces[i].name);
        EXPECT_EQ(whole[i].eventId, pieces[i].eventId);
    }
    // Another guide with the same seed agrees.
    const Guide same(GuideSettings{.channels = 40, .seed = 7});
    EXPECT_EQ(same.programmes(*same.channel("Film+1"), today, today + 86400).front().name, whole.front().name);
}

TEST_F(GuideProgrammes, OverlapTheRangeAskedFor) {
    const Channel& channel = *guide.channel("Info 24");
    // 13:00:07 to 14:00:07 on an ordinary day; the odd seconds keep the range off round starting
    // times.
    const long long from = today + 13 * 3600 + 7, to = from + 3600;
    for (const Programme& programme : guide.programmes(channel, from, to)) {
        EXPECT_LT(programme.startTime, to);
        EXPECT_GT(programme.endTime, from);
    }
    // An empty range yields nothing even though a programme is on at that second. One second
    // yields exactly one, since programmes neither overlap nor leave gaps.
    EXPECT_EQ(guide.programmes(channel, from, from).size(), 0u);
    EXPECT_EQ(guide.programmes(channel, from, from + 1).size(), 1u);
}

TEST_F(GuideProgrammes, GiveEpisodeNumbersToSeriesOnly) {
    const auto series = guide.programmes(*guide.channel("kryminal"), today, today + 86400);
    // A series number always contains a dot, whereas a film's field stays empty.
    for (const Programme& programme : series) EXPECT_NE(programme.episodeNum.find('.'), std::string::npos);
    const auto films = guide.programmes(*guide.channel("Film+1"), today, today + 86400);
    for (const Programme& programme : films) EXPECT_TRUE(programme.episodeNum.empty());
}

TEST_F(GuideProgrammes, FindTheProgrammeThatStartsAtAGivenSecond) {
    const Channel& channel = *guide.channel("tele5");
    const auto list = guide.programmes(channel, today, today + 86400);
    const Programme& third = list.at(2);
    const auto found = guide.programmeStartingAt(channel, third.startTime);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, third.name);
    // The start must match to the second; being on air at that moment is not enough.
    EXPECT_FALSE(guide.programmeStartingAt(channel, third.startTime + 1));
}

TEST_F(GuideProgrammes, ExistFromTwoDaysBackToFourAheadByDefault) {
    const auto [first, last] = guide.dataWindow(std::time(nullptr));
    EXPECT_EQ(first, localMidnight(std::time(nullptr), -2));
    // The end is a midnight that is itself outside the window. On the 10th the data runs from the
    // 8th at 00:00 to the 15th at 00:00, so the 14th is the last full day.
    EXPECT_EQ(last, localMidnight(std::time(nullptr), 5));
}

}  // namespace
}  // namespace boxsim
