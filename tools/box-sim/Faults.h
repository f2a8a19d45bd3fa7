#pragma once
// The faults an emulated box (or the content server) can be told to show, chosen at start and
// changed while it runs. A fault set is written as tokens joined by "+" (or spaces):
//   "slow:2000+error-lists@/EPG/Reminders"
// HTTP faults may carry "@PATH" to apply only to requests whose path starts with PATH.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boxsim {

enum class HttpFault {
    refuse,     // nothing listens: connections are refused
    hang,       // the request is read and logged, but no answer comes while the fault lasts
    slow,       // the answer comes after a delay
    status,     // the answer is an HTTP error status with a short text body
    nonJson,    // the answer is status 200 with an HTML page instead of JSON
    errorLists, // the reminder and timer lists answer with a body that says "Error"
    truncate,   // the body is cut to half its length (with a matching Content-Length)
    drop,       // the headers promise the whole body, then the connection closes halfway
};

struct FaultRule {
    HttpFault kind;
    int value = 0;          // delay in ms for slow, status code for status
    std::string pathPrefix; // empty: every path

    bool appliesTo(std::string_view path) const { return path.starts_with(pathPrefix); }
};

struct FaultSet {
    std::vector<FaultRule> http;
    int searchAnswers = 1;          // answers to each search: 0 silent, 2 twice
    bool titleCaseLocation = false; // write the search answer's header as "Location:"

    // The rule of this kind that applies to the path, if any.
    const FaultRule* find(HttpFault kind, std::string_view path) const;
    bool refusesConnections() const;
    bool empty() const { return http.empty() && searchAnswers == 1 && !titleCaseLocation; }

    // The canonical text of the set ("none" when empty); parse(text()) gives the same set.
    std::string text() const;

    // Parses a fault text; on failure, nothing, with the reason in error.
    static std::optional<FaultSet> parse(std::string_view text, std::string& error);
};

// One line per fault token, for --help.
extern const char* const faultHelp;

} // namespace boxsim
