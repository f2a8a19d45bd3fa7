#pragma once

// A progress bar on one line of a terminal, redrawn in place:
//   [==========>         ]  52%  3380/6500  day 1  Tele 5

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace kalvo::cli {

class ProgressBar {
public:
    // Redraws no more often than this, so that thousands of replies cost a few dozen lines.
    static constexpr double redrawPeriodMs = 100;

    // Draws on `out`, `width` columns wide; a disabled bar draws nothing.
    ProgressBar(std::ostream& out, bool enabled, int width = 80);

    // The work done so far: `done` of `total`, and what is being worked on. Draws when the
    // period has passed since the last drawing, when the work is complete, and the first time.
    void update(size_t done, size_t total, std::string_view label, double nowMs);
    // Clears the bar's line, so that what follows starts on a clean line.
    void finish();

    // Whether `file` is a terminal, and its width in columns (80 when it cannot be told).
    static bool isTerminal(std::FILE* file);
    static int terminalWidth(std::FILE* file);

private:
    void draw(size_t done, size_t total, std::string_view label);

    std::ostream& m_out;
    bool m_enabled;
    int m_width;
    bool m_drawn = false;
    double m_lastDrawMs = 0;
};

}
