#include "tools/cli/Progress.h"

#include <gtest/gtest.h>

#include <sstream>

using kalvo::cli::ProgressBar;

namespace {

// The lines the bar drew, each as the terminal would show it after its carriage return.
std::vector<std::string> drawings(const std::string& written)
{
    std::vector<std::string> lines;
    std::stringstream stream(written);
    std::string piece;
    while (std::getline(stream, piece, '\r')) {
        if (!piece.empty())
            lines.push_back(piece);
    }
    return lines;
}

}

TEST(Progress, TheBarIsThrottledButAlwaysShowsTheEnd)
{
    std::ostringstream out;
    ProgressBar bar(out, true, 60);
    for (size_t done = 0; done <= 1000; ++done)
        bar.update(done, 1000, "day 0  Tele 5", static_cast<double>(done)); // one per millisecond
    const auto lines = drawings(out.str());
    // About one drawing per 100 ms, the first and the complete one included.
    EXPECT_GE(lines.size(), 10u);
    EXPECT_LE(lines.size(), 12u);
    EXPECT_NE(lines.front().find("  0%"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("100%  1000/1000"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("[====================]"), std::string::npos) << lines.back();
}

TEST(Progress, ALineNeverWrapsWhateverTheLabel)
{
    std::ostringstream out;
    ProgressBar bar(out, true, 50);
    bar.update(3, 7, "Żółć gęślą jaźń, a long label that would not fit in fifty columns", 0);
    const auto lines = drawings(out.str());
    ASSERT_EQ(lines.size(), 1u);
    // 49 columns: each Polish letter takes two bytes but one column.
    size_t columns = 0;
    for (unsigned char c : lines[0])
        columns += (c & 0xC0) != 0x80;
    EXPECT_EQ(columns, 49u);
    bar.finish();
    EXPECT_EQ(out.str().back(), '\r');
}

TEST(Progress, ADisabledBarWritesNothing)
{
    std::ostringstream out;
    ProgressBar bar(out, false);
    bar.update(1, 2, "x", 0);
    bar.finish();
    EXPECT_TRUE(out.str().empty());
}
