#pragma once

#include "engine/platform/Device.h"
#include "engine/platform/Network.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace sim {

// The command line of kalvo-pilot.
struct Options {
    std::string device = "iphone4";
    engine::PlatformKind platform = engine::PlatformKind::simulator;
    std::optional<engine::NetworkState> network; // unset: the machine's own interfaces
    std::string contentServer;                   // empty: the app's default
    std::filesystem::path documentsDir;          // empty: the per-user default
    std::filesystem::path temporaryDir;          // empty: the per-user default
    bool headless = false;
    std::filesystem::path script;
    std::filesystem::path screenshotsDir = ".";
    std::optional<double> watchdogMs; // report loop turns longer than this, and the longest at the end
    bool demo = false;
    bool help = false;
};

struct ParsedOptions {
    std::optional<Options> options; // unset: `error` says why
    std::string error;
};

// Reads the arguments after the program name. Unknown options, missing values and values out
// of their range are errors.
ParsedOptions parseOptions(std::span<const std::string> args);
// The text of --help.
std::string usage();

// A content server address: a host name or IPv4 address, optionally ":" and a port from 1 to
// 65535; nothing else (the app builds addresses from it).
bool isValidServer(const std::string& hostAndPort);

// Per-user folders when none was given: $XDG_DATA_HOME/kalvo-pilot (else
// ~/.local/share/kalvo-pilot) for documents, $TMPDIR/kalvo-pilot-<uid> for temporary files.
std::filesystem::path defaultDocumentsDir();
std::filesystem::path defaultTemporaryDir();

}
