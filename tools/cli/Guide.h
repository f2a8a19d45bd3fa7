#pragma once

// The guide export that `kalvo-cli guide` and tv_grab_kalvo share: the days asked, the channels
// wanted, fetched from the box and written as XMLTV and, with --json, JSON.

#include "tools/cli/Commands.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kalvo::cli {

struct GuideJob {
    // The days; with allAvailable, a day of them that the box has no data for is no problem.
    DayRange days;
    // Where the XMLTV goes ("-": standard output); unset: no XMLTV.
    std::optional<std::filesystem::path> xmltv;
    // The channels taken; unset: every one.
    std::function<bool(const Channel&)> wanted;
    // Only programmes that start within the days are kept (a programme running over midnight
    // belongs to the day it starts in), so that guides of days that follow one another add up.
    bool startsWithinDays = false;
    std::string generator = "kalvo-cli";
};

// Runs the export on the run's box; the exit status.
int exportGuide(CommandRun& run, const GuideJob& job);

}
