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
    bool fullscreen = false;          // the window fills the screen, the device the screen's size
    bool demo = false;
    bool help = false;
    bool version = false;
    // The built pictures and sounds; not an option: main finds them beside the program.
    std::filesystem::path assetsDir;
};

struct ParsedOptions {
    std::optional<Options> options; // unset: `error` says why, as it is to be printed
    std::string error;
};

// Reads the arguments after the program name ("--device NAME" or "--device=NAME"). Unknown
// options, missing values and values out of their range are errors, worded as kalvo-cli's.
ParsedOptions parseOptions(std::span<const std::string> args);
// The text of --help.
std::string usage();
// What --version prints: "kalvo-pilot VERSION".
std::string versionText();

// A content server address: a host name or IPv4 address, optionally ":" and a port from 1 to
// 65535; nothing else (the app builds addresses from it).
bool isValidServer(const std::string& hostAndPort);

// Per-user folders when none was given: $XDG_DATA_HOME/kalvo-pilot (else
// ~/.local/share/kalvo-pilot) for documents, $TMPDIR/kalvo-pilot-<uid> for temporary files.
std::filesystem::path defaultDocumentsDir();
std::filesystem::path defaultTemporaryDir();

}
