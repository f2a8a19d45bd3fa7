#pragma once

// What a command prints. People get lines on standard output and messages on standard error;
// with --json, standard output gets exactly one JSON document, the command's result, with
// "ok" and the messages of what went wrong under "problems".

#include <nlohmann/json.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::cli {

// Rows of cells as lines of aligned columns (a character counts as one column); the last
// column is not padded.
std::vector<std::string> tableLines(const std::vector<std::vector<std::string>>& rows);

class Output {
public:
    // `verbose`: a failure's request and raw answer are shown under its sentence.
    Output(bool json, std::ostream& out, std::ostream& err, bool verbose = false) : m_json(json), m_verbose(verbose), m_out(out), m_err(err) {}

    bool json() const { return m_json; }
    // Messages begin with the program's name ("kalvo-cli: ...").
    void setProgram(std::string program) { m_program = std::move(program); }
    // Quiet: remarks and progress are left out, only what went wrong is told.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet || m_json; }
    // A line of the result, for people (nothing with --json).
    void line(std::string_view text);
    // Something that went wrong: on standard error (unless `show` is false: the caller
    // summarises), and in the result's "problems".
    void problem(std::string_view text, bool show = true);
    // A failure told first as a plain sentence; the raw lines (the request, the box's answer)
    // follow it under -v, and go into the result's "problems" after it.
    void failure(std::string_view sentence, const std::vector<std::string>& raw);
    // A line on standard error, with or without --json (problems told in summary).
    void message(std::string_view text);
    // A remark on standard error that is not a failure (nothing with --json).
    void note(std::string_view text);
    bool hasProblems() const { return !m_problems.empty(); }

    // The result document; commands fill it as they go.
    nlohmann::json result = nlohmann::json::object();

    // Prints the result document when asked for JSON, and returns `exitCode`; when standard
    // output could not be written (closed early, a full disk), says so and returns
    // exitOutputFailed (3) instead. Only the first call prints.
    int finish(int exitCode);
    // Lets a command write the document itself, from the result's members (a guide is too big
    // to be one value in memory).
    std::function<void(std::ostream& out, const nlohmann::json& result)> documentWriter;

    std::ostream& err() { return m_err; }
    std::ostream& out() { return m_out; }

private:
    void say(std::string_view text); // a message line on standard error
    void noteOutputError();

    bool m_json;
    bool m_verbose;
    bool m_quiet = false;
    bool m_finished = false;
    int m_outputErrno = 0; // why standard output failed
    std::string m_program = "kalvo-cli";
    std::ostream& m_out;
    std::ostream& m_err;
    nlohmann::json m_problems = nlohmann::json::array();
};

}
