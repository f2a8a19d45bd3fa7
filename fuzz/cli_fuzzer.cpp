// Feeds arbitrary text to kalvo-cli's readers of what the user types: the whole command line
// (the input split at line breaks into arguments) and each value reader on its own
// (addresses, days, start times, key words, typed text). Whatever the bytes: no crash, no
// sanitizer report, and what a reader accepts holds what it promises.

#include "tools/cli/CommandLine.h"
#include "tools/cli/Keys.h"
#include "tools/cli/Values.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kalvo::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (isHostAndPort(text))
        check(text.find_first_of("/@[]?#% \r\n\t") == std::string_view::npos);
    std::string error;
    if (auto days = parseDayRange(text, error))
        check(days->allAvailable || (days->from >= firstDay && days->from <= days->to && days->to <= lastDay));
    error.clear();
    if (auto start = parseStartTime(text, error))
        (void)localTimeText(*start);
    if (auto key = knownKey(text))
        check(key->size() == text.size());
    check(nearestKeys(text).size() <= 3);
    const TypedKeys typed = keysForText(text);
    if (!typed.error) {
        for (const std::string& key : typed.keys)
            check(!key.empty());
    }

    std::vector<std::string> args;
    for (size_t at = 0; at <= text.size() && args.size() < 64;) {
        const size_t end = std::min(text.find('\n', at), text.size());
        args.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    const ParsedCommandLine parsed = parseCommandLine(args, "/nonexistent/kalvo-fuzz-documents");
    if (parsed.invocation) {
        check(parsed.exitCode == exitOk);
        if (parsed.invocation->command == Command::key) {
            for (const std::string& key : parsed.invocation->keys)
                check(knownKey(key) == std::optional<std::string_view>(key)); // as the box gets it
        }
        if (!parsed.invocation->box.empty() && parsed.invocation->command != Command::discover && parsed.invocation->command != Command::boxes)
            (void)isHostAndPort(parsed.invocation->box);
    }
    return 0;
}
