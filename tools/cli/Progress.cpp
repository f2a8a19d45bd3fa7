/*
 * Draws a progress bar that overwrites itself on one terminal line. Each call to update() passes
 * through a time limit, and draw() then builds the whole line anew, cuts it to the width and pads
 * it with spaces. m_drawn links the calls: it lets the first drawing through at once, and finish()
 * blanks the line just when something is on it.
 */
#include "tools/cli/Progress.h"

#include "tools/cli/Utf8.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kalvo::cli {

namespace {

// The front of `text` that fits in `columns`, taking each code point as one column.
std::string_view fitColumns(std::string_view text, size_t columns)
{
    size_t at = 0;
    for (size_t used = 0; at < text.size() && used < columns; ++used) {
        size_t length = 1;
        // A byte that is not UTF-8 counts as one column, as in columnsOf(), so draw() can subtract
        // the two counts without going below zero.
        at += decodeUtf8(text.substr(at), length) ? length : 1;
    }
    return text.substr(0, at);
}

}

ProgressBar::ProgressBar(std::ostream& out, bool enabled, int width)
    : m_out(out)
    , m_enabled(enabled)
    , m_width(std::max(width, 40))
{
}

void ProgressBar::update(size_t done, size_t total, std::string_view label, double nowMs)
{
    if (!m_enabled)
        return;
    const bool complete = total > 0 && done >= total;
    if (m_drawn && !complete && nowMs - m_lastDrawMs < redrawPeriodMs)
        return;
    m_lastDrawMs = nowMs;
    draw(done, total, label);
}

void ProgressBar::draw(size_t done, size_t total, std::string_view label)
{
    constexpr size_t barColumns = 20;
    const double fraction = total == 0 ? 0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    // Rounds down: 3380 of 6500 gives 0.52, so 10.4 becomes 10 '=' signs, then '>' and 9 spaces.
    const size_t filled = static_cast<size_t>(fraction * barColumns);
    std::string line = "[";
    line.append(filled, '=');
    // A full bar has no '>'; without this test the unsigned count of spaces would wrap round.
    if (filled < barColumns) {
        line += '>';
        line.append(barColumns - filled - 1, ' ');
    }
    char figures[64];
    std::snprintf(figures, sizeof figures, "] %3d%%  %zu/%zu", static_cast<int>(fraction * 100), done, total);
    line += figures;
    if (!label.empty()) {
        line += "  ";
        line += label;
    }
    // One column short of the width, so that the terminal never wraps the line.
    const std::string_view shown = fitColumns(line, static_cast<size_t>(m_width - 1));
    const size_t columns = columnsOf(shown);
    // The spaces wipe what a longer label left behind from the drawing before.
    m_out << '\r' << shown << std::string(static_cast<size_t>(m_width - 1) - columns, ' ');
    m_out.flush();
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (!m_enabled || !m_drawn)
        return;
    m_out << '\r' << std::string(static_cast<size_t>(m_width - 1), ' ') << '\r';
    m_out.flush();
    m_drawn = false;
}

bool ProgressBar::isTerminal(std::FILE* file)
{
    return ::isatty(::fileno(file)) == 1;
}

int ProgressBar::terminalWidth(std::FILE* file)
{
    winsize size {};
    if (::ioctl(::fileno(file), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

}
