#include "engine/testing/TestEngine.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;

TEST(Analytics, InitialisedOnceItLogsNamedEventsAsJsonLinesInTheDocuments)
{
    TestEngine t;
    auto& analytics = t->analytics();
    analytics.logEvent("Enter: too early");
    analytics.init("IOSKEY0123456789ABCD");
    analytics.init("OTHERKEY456789ABCDEF");
    EXPECT_EQ(analytics.applicationKey(), "IOSKEY0123456789ABCD");
    t.advance(1500);
    analytics.logEvent("Enter: remote");
    analytics.logEvent("Action: Remote_Swipe_Volume \"ż\"");
    EXPECT_EQ(analytics.events, (std::vector<std::string> { "Enter: remote", "Action: Remote_Swipe_Volume \"ż\"" }));

    std::ifstream log(t->files().documentsDir / "analytics.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "Enter: remote");
    EXPECT_EQ(lines[0]["key"], "IOSKEY0123456789ABCD");
    EXPECT_DOUBLE_EQ(lines[0]["time"].get<double>(), 1768478400.0 + 1.5);
    EXPECT_EQ(lines[1]["event"], "Action: Remote_Swipe_Volume \"ż\"");
}
