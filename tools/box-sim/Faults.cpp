/*
 * Turns fault text such as "slow:1500+drop@/EPG" into a FaultSet, writes a set back as text, and
 * finds the rule that applies to a request path. parse and text share one name table for the HTTP
 * kinds, but the search tokens, "none" and the "http500" shorthand are written out by hand in
 * both, so a change to one of those must be made twice. HTTP rules stay in the order they were
 * given, and find depends on that order.
 */
#include "box-sim/Faults.h"

#include "box-sim/Url.h"

namespace boxsim {

// The extern declaration in the included header gives this constant external linkage; a const at
// namespace scope would otherwise be private to this file. parse does not read this text, so a new
// token must be described here by hand.
const char* const faultHelp = "  none               no fault (clears every fault when set at run time)\n"
                              "  refuse             nothing listens on the box's address: connections are refused\n"
                              "  hang               requests are read and logged but never answered while the fault lasts\n"
                              "  slow:MS            every answer waits MS milliseconds\n"
                              "  http500            every answer is HTTP 500 (status:CODE for any other status)\n"
                              "  nonjson            every answer is status 200 with an HTML page instead of JSON\n"
                              "  error-lists        the reminder and timer lists answer {\"status\":\"Error\",...}\n"
                              "  truncate           bodies are cut to half their length (Content-Length matches)\n"
                              "  drop               the connection closes halfway through the promised body\n"
                              "  ssdp-twice         each search is answered twice\n"
                              "  ssdp-silent        searches are not answered\n"
                              "  ssdp-titlecase     the search answer names its address in a \"Location:\" line\n"
                              "                     instead of \"LOCATION:\"\n"
                              "  HTTP faults take an optional \"@PATH\" to apply only to paths beginning with PATH,\n"
                              "  e.g. nonjson@/EPG/Programs. Join several faults with \"+\": slow:1500+error-lists.\n";

namespace {

struct Name {
    const char* text;
    HttpFault kind;
};

// Read in both directions: parse goes from text to kind, nameOf from kind to text. A kind without
// a row would be written as "?", which parse rejects. "http500" has no row because it is a second
// spelling of status 500.
constexpr Name httpNames[] = {
    { "refuse", HttpFault::refuse },
    { "hang", HttpFault::hang },
    { "slow", HttpFault::slow },
    { "status", HttpFault::status },
    { "nonjson", HttpFault::nonJson },
    { "error-lists", HttpFault::errorLists },
    { "truncate", HttpFault::truncate },
    { "drop", HttpFault::drop },
};

const char* nameOf(HttpFault kind)
{
    for (const Name& name : httpNames) {
        if (name.kind == kind)
            return name.text;
    }
    return "?";
}

} // namespace

// The first matching rule wins, so a narrow rule must come before a general one: with
// "slow:100@/EPG+slow:2000" a path under /EPG gets 100 and the rest 2000, while the reverse order
// gives 2000 everywhere. The pointer refers into http and is valid only until that vector changes.
const FaultRule* FaultSet::find(HttpFault kind, std::string_view path) const
{
    for (const FaultRule& rule : http) {
        if (rule.kind == kind && rule.appliesTo(path))
            return &rule;
    }
    return nullptr;
}

bool FaultSet::refusesConnections() const
{
    for (const FaultRule& rule : http) {
        // A refusal cannot depend on the path: the connection is refused before any request.
        if (rule.kind == HttpFault::refuse)
            return true;
    }
    return false;
}

std::string FaultSet::text() const
{
    std::string out;
    const auto add = [&out](const std::string& token) {
        if (!out.empty())
            out += '+';
        out += token;
    };
    for (const FaultRule& rule : http) {
        std::string token = nameOf(rule.kind);
        // Value 500 becomes "http500" and 503 becomes "status:503". Kinds other than slow and
        // status write no number, since parse refuses one for them.
        if (rule.kind == HttpFault::status && rule.value == 500)
            token = "http500";
        else if (rule.kind == HttpFault::slow || rule.kind == HttpFault::status)
            token += ":" + std::to_string(rule.value);
        if (!rule.pathPrefix.empty())
            token += "@" + rule.pathPrefix;
        add(token);
    }
    if (searchAnswers == 0)
        add("ssdp-silent");
    if (searchAnswers == 2)
        add("ssdp-twice");
    if (titleCaseLocation)
        add("ssdp-titlecase");
    return out.empty() ? "none" : out;
}

std::optional<FaultSet> FaultSet::parse(std::string_view text, std::string& error)
{
    // Starts from the defaults, not from the faults in force, so the text describes the complete
    // set. That is why "none" can simply be skipped: alone it leaves an empty set, and "none+drop"
    // means just drop.
    FaultSet set;
    std::string normalised(text);
    for (char& c : normalised) {
        if (c == ' ')
            c = '+';
    }
    for (const std::string& token : splitText(normalised, '+')) {
        if (token == "none")
            continue;
        // The search tokens are compared whole, so "ssdp-twice@/x" falls through and ends as an
        // unknown fault. Twice and silent set the same field; the later one wins.
        if (token == "ssdp-twice") {
            set.searchAnswers = 2;
            continue;
        }
        if (token == "ssdp-silent") {
            set.searchAnswers = 0;
            continue;
        }
        if (token == "ssdp-titlecase") {
            set.titleCaseLocation = true;
            continue;
        }

        std::string_view rest = token;
        FaultRule rule { HttpFault::refuse };
        // The path is cut off before the colon is looked for, so a colon inside the path is not
        // taken for the start of a value. "slow:1500@/EPG" gives the prefix "/EPG", then the name
        // "slow" and the argument "1500".
        if (const auto at = rest.find('@'); at != std::string_view::npos) {
            rule.pathPrefix = std::string(rest.substr(at + 1));
            rest = rest.substr(0, at);
            if (!rule.pathPrefix.starts_with('/')) {
                error = "the path of \"" + token + "\" must begin with \"/\"";
                return std::nullopt;
            }
        }
        std::string_view argument;
        if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
            argument = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }

        bool known = false;
        if (rest == "http500") {
            rule.kind = HttpFault::status;
            rule.value = 500;
            known = true;
        }
        for (const Name& name : httpNames) {
            if (rest == name.text) {
                rule.kind = name.kind;
                known = true;
            }
        }
        if (!known) {
            error = "unknown fault \"" + token + "\"";
            return std::nullopt;
        }
        // "http500" already has its value, so it is kept out of here and, like the kinds without a
        // number, may not carry one. The upper limits also keep the number within int for the cast
        // below.
        if (rule.kind == HttpFault::slow || (rule.kind == HttpFault::status && rest != "http500")) {
            const auto number = parseInteger(argument);
            const bool valid = rule.kind == HttpFault::slow ? number && *number >= 0 && *number <= 3'600'000
                                                            : number && *number >= 100 && *number <= 599;
            if (!valid) {
                error = "fault \"" + token + "\" needs " + (rule.kind == HttpFault::slow ? "a delay in ms, as slow:2000" : "a status, as status:503");
                return std::nullopt;
            }
            rule.value = static_cast<int>(*number);
        } else if (!argument.empty()) {
            error = "fault \"" + token + "\" takes no value";
            return std::nullopt;
        }
        if (rule.kind == HttpFault::refuse && !rule.pathPrefix.empty()) {
            error = "refuse applies to the whole box and takes no path";
            return std::nullopt;
        }
        set.http.push_back(std::move(rule));
    }
    return set;
}

} // namespace boxsim
