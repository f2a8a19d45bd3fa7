/*
 * Separates what a command prints into result lines, messages and collected problems, and settles
 * the exit code at the end. Messages go to the error stream at once, while problems are also
 * gathered in m_problems until finish() puts them into the JSON document. The first write error on
 * the output stream is remembered in m_outputErrno, and finish() turns it into a message and an
 * exit code of its own, so it has to be called last.
 */
#include "tools/cli/Output.h"

#include "tools/cli/CommandLine.h"
#include "tools/cli/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kalvo::cli {

std::vector<std::string> tableLines(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the widths grow to the longest one seen.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], columnsOf(row[i]));
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line.append(widths[i] - columnsOf(row[i]) + 2, ' ');
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void Output::line(std::string_view text)
{
    if (m_json)
        return;
    m_out << terminalSafe(text) << '\n';
    noteOutputError();
}

void Output::noteOutputError()
{
    // The reason is kept from where the stream first failed; a later call may change errno.
    if (!m_out && m_outputErrno == 0)
        m_outputErrno = errno ? errno : EIO;
}

void Output::say(std::string_view text)
{
    m_err << m_program << ": " << terminalSafe(text) << '\n';
}

void Output::problem(std::string_view text, bool show)
{
    if (show)
        say(text);
    // Recorded even when not shown, so the JSON document has it.
    m_problems.push_back(std::string(text));
}

void Output::failure(std::string_view sentence, const std::vector<std::string>& raw)
{
    say(sentence);
    std::string whole(sentence);
    for (const std::string& line : raw) {
        if (m_verbose)
            m_err << "  " << terminalSafe(line) << '\n';
        // Joins the raw lines as "sentence (first; second)"; comparing addresses finds the first
        // line even if a later one has the same text.
        whole += (&line == &raw.front() ? " (" : "; ") + line;
    }
    m_problems.push_back(raw.empty() ? whole : whole + ")");
}

void Output::message(std::string_view text)
{
    say(text);
}

void Output::note(std::string_view text)
{
    if (!quiet())
        say(text);
}

int Output::finish(int exitCode)
{
    if (m_finished)
        return exitCode;
    m_finished = true;
    // Flushed before the document is begun, so an earlier write error shows now and no document is
    // added to a broken stream.
    m_out.flush();
    noteOutputError();
    if (m_json && m_out) {
        result["ok"] = exitCode == 0;
        result["problems"] = m_problems;
        if (documentWriter)
            documentWriter(m_out, result);
        else // texts from the box are not always valid UTF-8: they are replaced, not refused
            m_out << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        m_out.flush();
        noteOutputError();
    }
    if (m_outputErrno != 0) {
        say(std::string("standard output could not be written: ") + std::strerror(m_outputErrno));
        // Replaces even a failing exit code. The document, if it got out, keeps the "ok" of the
        // code passed in.
        exitCode = exitOutputFailed;
    }
    m_err.flush();
    return exitCode;
}

}
