/*
 * Covers the analytics log, which keeps events in memory and also appends them to a file in the
 * documents folder, one JSON object per line. The first test follows events from init() to the
 * parsed file; the second puts something other than a plain file at the log's path and checks that
 * logging neither blocks nor changes a file elsewhere.
 */
#include "engine/testing/TestEngine.h"
#include "support/PlantedFifo.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

using namespace engine;

TEST(Analytics, InitialisedOnceItLogsNamedEventsAsJsonLinesInTheDocuments)
{
    TestEngine t;
    auto& analytics = t->analytics();
    // Logged before init(), so it is dropped: it appears neither in the events nor in the file.
    analytics.logEvent("Enter: too early");
    analytics.init("IOSKEY0123456789ABCD");
    // A second init() changes nothing; the first key stays in force and is written with each
    // event.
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
    // Times are in seconds, so the 1500 ms advance shows up as 1.5 on top of the test clock's
    // starting time.
    EXPECT_DOUBLE_EQ(lines[0]["time"].get<double>(), 1768478400.0 + 1.5);
    EXPECT_EQ(lines[1]["event"], "Action: Remote_Swipe_Volume \"ż\"");
}

TEST(Analytics, ALinkOrAFifoPlantedAsTheLogIsNeitherWrittenThroughNorWaitedFor)
{
    TestEngine t;
    auto& analytics = t->analytics();
    analytics.init("IOSKEY0123456789ABCD");
    const auto log = t->files().documentsDir / "analytics.jsonl";
    const auto outside = t->files().documentsDir.parent_path() / "outside.txt";
    std::ofstream(outside) << "precious";
    for (const char* planted : { "a link to a file elsewhere", "a FIFO" }) {
        SCOPED_TRACE(planted);
        // Clears what the previous round left. Removing a symbolic link deletes the link and not
        // its target, and a path that does not exist is no error.
        std::filesystem::remove(log);
        std::optional<testsupport::PlantedFifo> fifo;
        if (std::string_view(planted).starts_with("a link"))
            std::filesystem::create_symlink(outside, log);
        else
            fifo.emplace(log);
        // Opening a FIFO for writing normally blocks until a reader comes, hence the time limit on
        // a single log call.
        const auto start = std::chrono::steady_clock::now();
        analytics.logEvent("Enter: remote");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_FALSE(fifo && fifo->rescued());
        // Read back after each round: an append or a truncation through the link would show here.
        std::ifstream in(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    }
    std::filesystem::remove(outside);
}
