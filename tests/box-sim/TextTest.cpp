// What arrives on the wire is decoded the way a box's HTTP stack decodes it, and fault texts
// read back as they were written.

#include <gtest/gtest.h>

#include "box-sim/Faults.h"
#include "box-sim/JsonText.h"
#include "box-sim/Url.h"

namespace boxsim {
namespace {

TEST(QueryDecoding, DecodesPercentEscapesAndPlusAsSpace) {
    struct Case {
        const char* raw;
        QueryParams expected;
    };
    // The text is split before it is decoded: "%26" becomes an "&" inside the value and does not
    // end it. Only the first "=" separates, so "a=1=2" gives "1=2". The empty part in "&&" is
    // dropped, a name without "=" gets an empty value, and repeated names are all kept in order.
    const Case cases[] = {
        {"channelId=Film%2B1&startTime=10", {{"channelId", "Film+1"}, {"startTime", "10"}}},
        {"channelId=Film+1", {{"channelId", "Film 1"}}},  // a raw "+" is a space, as in any form
        {"key=%C5%82", {{"key", "ł"}}},
        {"channelId=Film%2B1%26x", {{"channelId", "Film+1&x"}}},
        {"key=%zz&v=100%", {{"key", "%zz"}, {"v", "100%"}}},  // malformed escapes stay as they are
        {"a=1=2&&flag&key=", {{"a", "1=2"}, {"flag", ""}, {"key", ""}}},
        {"key=ok&key=up", {{"key", "ok"}, {"key", "up"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseQuery(c.raw), c.expected) << c.raw;
    // Of repeated names the first one counts.
    EXPECT_EQ(queryValue(parseQuery("key=ok&key=up"), "key"), "ok");
}

TEST(JsonText, EscapesQuotesBackslashesAndControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"Tele 5", R"("Tele 5")"},
        {"", R"("")"},
        {"Dom&Ogród", R"("Dom&Ogród")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("x\n\ty\x01", 5), R"("x\u000a\u0009y\u0001")"},
    };
    for (const auto& [text, expected] : cases) {
        // The text starts with a bracket to show that the function appends and keeps what is
        // already there.
        std::string out = "[";
        appendJsonString(out, text);
        EXPECT_EQ(out, "[" + expected);
    }
}

TEST(Endpoints, AcceptOnlyDottedAddressesWithPorts) {
    EXPECT_EQ(parseEndpoint("127.0.0.2:80"), (Endpoint{"127.0.0.2", 80}));
    // Port 0 is accepted; by the usual socket convention it asks the system for a free port.
    EXPECT_EQ(parseEndpoint("127.0.0.1:0"), (Endpoint{"127.0.0.1", 0}));
    // In order: no port, a name for an address, a port above 65535, three address parts, no
    // address, a negative port.
    for (const char* bad : {"127.0.0.2", "localhost:80", "127.0.0.2:70000", "127.0.0:80", ":80", "127.0.0.2:-1"}) {
        EXPECT_FALSE(parseEndpoint(bad)) << bad;
    }
}

TEST(FaultTexts, ReadBackInTheirCanonicalForm) {
    // The canonical form joins with "+" and has an order of its own, whatever the input's:
    // "refuse" moves from last place to first. An empty set reads "none".
    const std::pair<const char*, const char*> cases[] = {
        {"none", "none"},
        {"", "none"},
        {"http500", "http500"},
        {"status:503", "status:503"},
        {"slow:2000+error-lists", "slow:2000+error-lists"},
        {"slow:2000 error-lists", "slow:2000+error-lists"},  // "+" arrives as a space in a query
        {"nonjson@/EPG/Programs+truncate", "nonjson@/EPG/Programs+truncate"},
        {"ssdp-twice+ssdp-titlecase+refuse", "refuse+ssdp-twice+ssdp-titlecase"},
        {"hang+drop+ssdp-silent", "hang+drop+ssdp-silent"},
    };
    std::string error;
    for (const auto& [text, canonical] : cases) {
        const auto faults = FaultSet::parse(text, error);
        ASSERT_TRUE(faults) << text << ": " << error;
        EXPECT_EQ(faults->text(), canonical);
        // Parsing the canonical text must give the same text again, so it can be stored or sent
        // back without drifting.
        EXPECT_EQ(FaultSet::parse(faults->text(), error)->text(), canonical);
    }
}

TEST(FaultTexts, RejectUnknownOrIncompleteFaults) {
    std::string error;
    // In order: a missing value, a value that is no number, a status out of range, a value where
    // none is taken, a path without its leading slash, a path on a fault that takes none, and an
    // unknown name.
    for (const char* bad : {"slow", "slow:fast", "status:42", "http500:1", "nonjson@EPG", "refuse@/Main", "teapot"}) {
        EXPECT_FALSE(FaultSet::parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(FaultTexts, ApplyToThePathsTheyName) {
    std::string error;
    const FaultSet faults = *FaultSet::parse("nonjson@/EPG/Programs+slow:10", error);
    // The path after "@" covers what lies below it, so "/EPG/Programs" also matches
    // "/EPG/Programs/getRange". The slow fault names no path and therefore applies to
    // "/Main/State/get" too.
    EXPECT_TRUE(faults.find(HttpFault::nonJson, "/EPG/Programs/getRange"));
    EXPECT_FALSE(faults.find(HttpFault::nonJson, "/Main/State/get"));
    EXPECT_TRUE(faults.find(HttpFault::slow, "/Main/State/get"));
    EXPECT_FALSE(faults.refusesConnections());
}

}  // namespace
}  // namespace boxsim
