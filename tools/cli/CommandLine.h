#pragma once

// The command line of kalvo-cli: which command, to which box, with what. Everything that can
// be checked without the network is checked here, so that a mistyped key or day is refused
// before anything is sent.

#include "tools/cli/Values.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvo::cli {

// Exit statuses: done; the box or the network failed (or answered badly); the command line
// was wrong and nothing was sent; the result could not be written (standard output closed, a
// full disk). A run ended by SIGINT or SIGTERM exits with 128 and the signal's number (130,
// 143), after writing what had arrived.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitOutputFailed = 3;

enum class Command {
    discover, boxes, probe,
    key, text, zap, state,
    channels, guide,
    reminders, recordings, remind, record, unremind, unrecord,
};

// What every command shares.
struct Globals {
    std::filesystem::path documents; // the folder of the saved state "data.js"
    std::optional<std::string> contentServer; // unset: the app's own
    std::optional<int> timeoutMs;             // unset: the default below, and the probe's 3 s
    bool json = false;
    bool verbose = false; // the Box link's console lines go to standard error
};

// The time a request may take when neither the command line nor the Box link sets one.
inline constexpr int defaultTimeoutMs = 10000;

struct Invocation {
    Globals globals;
    Command command = Command::boxes;
    std::string box; // ADDRESS as given: an address, or the name of a saved box

    std::vector<std::string> keys; // key: the keys; text: the keys the text types
    std::string text;
    std::string number; // zap: the channel number's digits

    int listenMs = 12000; // discover
    bool save = false;    // discover
    int until = 0;        // discover: end once this many boxes answered (0: listen the whole time)

    DayRange days;                              // guide
    std::optional<std::filesystem::path> xmltv; // guide: "-" is standard output

    std::string channel;  // the box's channel id
    std::time_t start = 0; // remind, record: the programme's start
    std::string id;       // unremind, unrecord: the box's id of the entry
};

struct ParsedCommandLine {
    std::optional<Invocation> invocation; // unset: nothing to run; exit with exitCode
    int exitCode = exitOk;
    std::string output; // for standard output (help)
    std::string errors; // for standard error
};

// Reads the arguments after the program name; `defaultDocuments` is the desktop app's folder.
ParsedCommandLine parseCommandLine(std::span<const std::string> args, const std::filesystem::path& defaultDocuments);

}
