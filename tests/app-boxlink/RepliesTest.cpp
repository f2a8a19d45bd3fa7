// The rules of reading a reply body, whatever reader reads it: what refuses a body whole and
// what spoils only the one value it stands in.

#include "app/libs/api/replies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kalvo;

std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(Replies, ABodyThatIsNotJsonOrTooDeepIsRefusedWhole)
{
    const std::string refused[] = {
        "",
        " ",
        "[{\"id\":\"a\"}] [1]",           // a second value after the first
        "[{\"id\":\"a\"}],",              // trailing comma after the root
        "[{\"id\":\"a\",\"x\":tru}]",     // a broken literal in a member nobody reads
        "[{\"id\":\"a\",\"x\":01}]",      // a number the grammar does not allow
        "[{\"id\":\"a\",\"x\":[1,]}]",    // a trailing comma inside
        "[{\"id\":\"a\"}",                // cut off
        "[{\"id\":\"a\",\"x\":\"open}]", // an unclosed text
        "[{\"id\":\"a\" \"name\":\"b\"}]",
        "[{\"id\":\"a\",\"x\":" + nested(63) + "}]", // 65 deep: the root array, the entry, 63 more
        "[{\"id\":\"a\"}\xff]",              // a bad byte outside of any text
    };
    for (const std::string& body : refused)
        EXPECT_FALSE(replies::channels(body)) << body;

    // 64 deep is still a reply.
    auto deepest = replies::channels("[{\"id\":\"a\",\"x\":" + nested(62) + "}]");
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->size(), 1u);
    EXPECT_TRUE(replies::stbStatus(nested(64)));
    EXPECT_FALSE(replies::stbStatus(nested(65)));
    // A body beyond 32 MiB is not read at all.
    EXPECT_FALSE(replies::stbStatus(std::string(32u << 20, ' ') + "{}"));
    EXPECT_TRUE(replies::stbStatus(std::string(1000, ' ') + "{}"));
}

TEST(Replies, ABadByteOrAnOutOfRangeNumberSpoilsOnlyItsOwnValue)
{
    // One byte that is not UTF-8 in one channel's name: every channel is there, the byte
    // became U+FFFD.
    auto channels = replies::channels("[{\"id\":\"tvp1\",\"name\":\"TVP\xff 1\",\"zap\":1},{\"id\":\"tele\xc3\",\"zap\":\"2\"},{\"id\":\"x\",\"zap\":1e400}]");
    ASSERT_TRUE(channels);
    ASSERT_EQ(channels->size(), 3u);
    EXPECT_EQ((*channels)[0].name, "TVP\xEF\xBF\xBD 1");
    EXPECT_EQ((*channels)[0].zap, "1");
    EXPECT_EQ((*channels)[1].id, "tele\xEF\xBF\xBD");
    EXPECT_EQ((*channels)[1].zap, "2");
    EXPECT_EQ((*channels)[2].zap, "");

    // A programme whose start is beyond any range is left out; the others stay. So does one
    // whose title has a broken escape, without its title.
    auto programmes = replies::programmes(R"([{"startTime":1e400,"endTime":2,"name":"a"},{"startTime":3,"endTime":4,"name":"b\ud800"},)"
                                          R"({"startTime":5,"endTime":6,"name":"c","id":123456789012345678901234567890}])");
    ASSERT_TRUE(programmes);
    ASSERT_EQ(programmes->size(), 2u);
    EXPECT_EQ((*programmes)[0].startTime, 3);
    EXPECT_FALSE((*programmes)[0].name);
    EXPECT_EQ((*programmes)[1].name, "c");

    auto status = replies::stbStatus(R"({"standby":true,"temperature":-1e999})");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->standby, true);
}

TEST(Replies, MembersAreMatchedAsTheyReadAndARepeatedOneCountsAsItsLast)
{
    auto programmes = replies::programmes(R"([{"st\u0061rtTime":10,"endTime":20,"endTime":30,"name":"a","name":5,"extra":{"deep":[1,2,{"x":null}]}}])");
    ASSERT_TRUE(programmes);
    ASSERT_EQ(programmes->size(), 1u);
    EXPECT_EQ((*programmes)[0].startTime, 10);
    EXPECT_EQ((*programmes)[0].endTime, 30);
    EXPECT_FALSE((*programmes)[0].name);

    // Whole numbers as the box writes them: integers, and numbers without a fraction.
    const std::pair<const char*, std::optional<int64_t>> numbers[] = {
        { "0", 0 }, { "-0", 0 }, { "1.0", 1 }, { "1e3", 1000 }, { "-9223372036854775808", INT64_MIN }, { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", std::nullopt }, { "1.5", std::nullopt }, { "\"7\"", std::nullopt }, { "true", std::nullopt }, { "1e400", std::nullopt },
    };
    for (const auto& [text, expected] : numbers) {
        auto list = replies::programmes(std::string("[{\"startTime\":") + text + ",\"endTime\":1}]");
        ASSERT_TRUE(list) << text;
        if (expected) {
            ASSERT_EQ(list->size(), 1u) << text;
            EXPECT_EQ(list->front().startTime, *expected) << text;
        } else {
            EXPECT_TRUE(list->empty()) << text;
        }
    }
}

TEST(Replies, ListsKeepABoundedNumberOfEntries)
{
    std::string body = "[";
    for (int i = 0; i < 6000; ++i)
        body += std::string(i ? "," : "") + "{\"startTime\":" + std::to_string(i) + ",\"endTime\":1}";
    body += "]";
    auto programmes = replies::programmes(body);
    ASSERT_TRUE(programmes);
    EXPECT_EQ(programmes->size(), 5000u);
    EXPECT_EQ(programmes->back().startTime, 4999);

    std::string list = "[";
    for (int i = 0; i < 10100; ++i)
        list += std::string(i ? "," : "") + "{\"id\":\"c" + std::to_string(i) + "\"}";
    list += "]";
    EXPECT_EQ(replies::channels(list)->size(), 10000u);
    EXPECT_EQ(replies::boxApps(list)->size(), 10000u);

    // A document keeps 10,000 entries in all, whatever lists they are in.
    std::string keys = "[";
    for (int i = 0; i < 6000; ++i)
        keys += std::string(i ? "," : "") + "\"k\"";
    keys += "]";
    auto apps = replies::appsDocument(R"({"categories_sets":{"a":)" + keys + R"(,"b":)" + keys + R"(,"c":)" + keys + "}}");
    ASSERT_TRUE(apps);
    size_t kept = apps->categoriesSets.size();
    for (const auto& [id, set] : apps->categoriesSets)
        kept += set.size();
    EXPECT_EQ(kept, 10000u);
}

}
