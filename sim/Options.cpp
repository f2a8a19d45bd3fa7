/*
 * Turns command line arguments into checked Options, and makes the help and version texts. One
 * function declares the options for both parsing and help, so the two cannot drift apart. Checks
 * on a single value run inside the CLI11 parser; parseOptions then converts the texts to enums and
 * optionals and tests the combinations that involve several options. Failures come back as text in
 * the result, and nothing is printed here.
 */
#include "sim/Options.h"

#include "sim/RemoteKeys.h"

#include "sim/Devices.h"
#include "engine/platform/UserFolders.h"
#include "version/Version.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

bool isHostCharacter(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

}

bool isValidServer(const std::string& hostAndPort)
{
    // Splits at the first colon. A second one ends up in the port and fails the digit test, and an
    // IPv6 address such as "::1" leaves an empty host. Without a colon the host is the whole text.
    const size_t colon = hostAndPort.find(':');
    const std::string host = hostAndPort.substr(0, colon);
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (char c : host) {
        if (!isHostCharacter(c))
            return false;
    }
    if (colon == std::string::npos)
        return true;
    const std::string port = hostAndPort.substr(colon + 1);
    // The length limit also protects the conversion below: five digits are at most 99999, which
    // stoi can hold.
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535;
}

namespace {

const char* const description = "Runs Kalvo Player Pilot in a simulated phone: in a window, or headless.\n";

// The last line introduces the list of keys that declare() appends from RemoteKeys, so it has to
// stay last.
const char* const footer = "\nSCRIPT (--script FILE): one command a line, # starts a comment:\n"
                               "  wait MS, tap X Y, tap-on NAME, down X Y, move X Y, up X Y, press X Y MS,\n"
                               "  drag X1 Y1 X2 Y2 MS, key back, key backspace, type TEXT, paste TEXT, return,\n"
                               "  suspend, resume, screenshot NAME, network wifi|mobile|none, alert N, hold NAME, quit.\n"
                               "  Headless, the run ends with the script. tap-on taps the topmost shown object of that\n"
                               "  name (a key: the key it sends); screenshot prints what the app shows (\"screenshot:\n"
                               "  FILE shows ...\"). network needs --network; alert N presses button N of the topmost\n"
                               "  alert, or nothing when none is shown; hold prints \"hold: NAME\" and waits for SIGUSR1\n"
                               "  (at most 60 s).\n"
                               "\nExit status: 0 done, 1 the run failed (the app could not start, a screenshot was not\n"
                               "written, a picture of the app's own art was missing, a script step could not be done),\n"
                               "2 wrong arguments or a mistake in the script.\n"
                               "\n"
                               "In a window the mouse is the finger, as a touch screen's fingers are, and Escape is\n"
                               "the back key. While the remote shows, the keyboard works it as a tap on the key would\n"
                               "(a key of another pad shows that pad first; a held key is a held finger):\n";

// What the options read before they are checked and turned into Options.
struct Values {
    // These two stay empty when the option is not given, which parseOptions takes as "keep the
    // default".
    std::string platform;
    std::string network;
    double watchdogMs = 0;
    // The options themselves, to ask whether they were given.
    CLI::Option* deviceOption = nullptr;
    CLI::Option* platformOption = nullptr;
    CLI::Option* watchdogOption = nullptr;
};

// A CLI11 check returns an empty text for a good value and the complaint for a bad one; the other
// checks below follow the same convention.
std::string notEmpty(const std::string& value)
{
    return value.empty() ? "needs a value, not an empty one" : "";
}

// Every option of kalvo-pilot, read into `options` and `values`; the help is made from the same.
void declare(CLI::App& app, Options& options, Values& values)
{
    app.get_formatter()->column_width(30);
    // A later value wins, so that a wrapper's defaults can be given again.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Options take over the defaults when they are created, so the policy above has to be set
    // before the options that follow are added.
    app.set_version_flag("--version", versionText());

    // The list is made from the table, so a new phone shows up in the help by itself. An entry
    // reads "iphone4 (640x960, iPhone),"; the last one, recognised by its address, gets no comma.
    std::string devices = "The phone to simulate (default iphone4):";
    for (auto& d : deviceTable())
        devices += "\n  " + d.name + " (" + std::to_string(d.pixelWidth) + "x" + std::to_string(d.pixelHeight) + ", " + d.model + ")" + (&d == &deviceTable().back() ? "" : ",");
    // Because unknown names are refused here, parseOptions can look the device up later without
    // testing for null.
    values.deviceOption = app.add_option("--device", options.device, devices)->type_name("NAME")->check([](const std::string& name) {
        return findDevice(name) ? std::string() : "unknown device \"" + name + "\" (see --help)";
    });
    app.add_flag("--fullscreen", options.fullscreen, "Fill the screen (a Linux phone, a touch laptop): the phone is the\nscreen itself, of its size; not with --device or --headless");
    // The blank description stops CLI11 from adding its own list of the allowed words to the help,
    // where the text already names them.
    values.platformOption = app.add_option("--platform", values.platform,
                                  "simulator (default: a desktop simulator of the device), ios or\nandroid (behave as that device itself)")
                               ->type_name("KIND")
                               ->check(CLI::IsMember({ "simulator", "ios", "android" }).description(""));
    app.add_option("--network", values.network, "wifi, mobile or none (default: this machine's interfaces)")
        ->type_name("STATE")
        ->check(CLI::IsMember({ "wifi", "mobile", "none" }).description(""));
    app.add_option("--content-server", options.contentServer, "The operator's content server")->type_name("HOST[:PORT]")->check([](const std::string& value) {
        return isValidServer(value) ? std::string() : "not HOST or HOST:PORT: " + value;
    });
    app.add_option("--documents", options.documentsDir, "The app's documents (default ~/.local/share/kalvo-pilot)")->type_name("DIR")->check(notEmpty);
    app.add_option("--temp", options.temporaryDir, "The app's temporary files (default ~/.cache/kalvo-pilot)")->type_name("DIR")->check(notEmpty);
    app.add_flag("--headless", options.headless, "Draw off screen, without a window or a sound card");
    app.add_option("--script", options.script, "Run the input script FILE (see SCRIPT below)")->type_name("FILE")->check(notEmpty);
    values.watchdogOption = app.add_option("--watchdog", values.watchdogMs,
                             "Print \"watchdog: ...\" for every turn of the loop whose work takes\n"
                             "longer than MS (screenshots left out), and the longest turn at the\nend (\"loop: ...\")")
                          ->type_name("MS")
                          ->check([](const std::string& value) {
                              // CLI::Range's check, worded for whole milliseconds.
                              char* end = nullptr;
                              // The whole text must be a number, so "5s" fails at the leftover
                              // letter. An empty text reads as 0 and fails the range, and "nan"
                              // fails both comparisons.
                              const double ms = std::strtod(value.c_str(), &end);
                              return *end == '\0' && ms >= 1 && ms <= 60000 ? std::string() : "Value " + value + " not in range 1 to 60000";
                          });
    app.add_option("--screenshots", options.screenshotsDir, "Where screenshot NAME writes NAME.png (default .)")->type_name("DIR")->check(notEmpty);
    app.add_flag("--demo", options.demo, "Show the engine's demo scene instead of the app");
    app.footer(footer + RemoteKeys::help());
}

}

std::string versionText()
{
    return std::string("kalvo-pilot ") + kalvo::programVersion;
}

// Declares the options on a parser that is used just for its help text; the values it is bound to
// are thrown away.
std::string usage()
{
    Options options;
    Values values;
    CLI::App app(description, "kalvo-pilot");
    declare(app, options, values);
    return app.help();
}

ParsedOptions parseOptions(std::span<const std::string> args)
{
    // The parser writes into these two through references, so they are declared first and outlive
    // it.
    Options options;
    Values values;
    CLI::App app(description, "kalvo-pilot");
    declare(app, options, values);
    // CLI11 takes arguments from the back of the vector, so they go in reversed: "--device ipad"
    // is passed as "ipad", "--device".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Asking for help or the version arrives as an exception derived from ParseError, so both
        // are caught before it. They count as success and skip the checks on combinations below.
        options.help = true;
        return { options, {} };
    } catch (const CLI::CallForVersion&) {
        options.version = true;
        return { options, {} };
    } catch (const CLI::ParseError& error) {
        // exit() would print to the standard streams; given these instead, it leaves the message
        // to be returned in `error`.
        std::ostringstream out, err;
        app.exit(error, out, err);
        return { std::nullopt, err.str() };
    }
    auto fail = [](const std::string& message) { return ParsedOptions { std::nullopt, "kalvo-pilot: " + message + "\n" }; };

    // The parser has let through only the three known words, so what is neither ios nor android is
    // the simulator.
    if (!values.platform.empty())
        options.platform = values.platform == "ios" ? engine::PlatformKind::ios : values.platform == "android" ? engine::PlatformKind::android : engine::PlatformKind::simulator;
    // Without --network none of the branches applies and the state stays unset, which is different
    // from "none", a state with no connection.
    if (values.network == "wifi")
        options.network = engine::NetworkState { true, false };
    else if (values.network == "mobile")
        options.network = engine::NetworkState { true, true };
    else if (values.network == "none")
        options.network = engine::NetworkState { false, false };
    // Asks whether the option was given, so that the watchdog stays off, not set to 0 ms, without
    // it.
    if (values.watchdogOption->count() > 0)
        options.watchdogMs = values.watchdogMs;

    // A full screen is whatever phone the screen is; a phone named must be of the platform.
    if (options.fullscreen && (options.headless || values.deviceOption->count() > 0))
        return { std::nullopt, std::string("--fullscreen excludes ") + (options.headless ? "--headless" : "--device") + "\nRun with --help for more information.\n" };
    // Cannot be null: the default iphone4 is in the table and a given name has passed the option's
    // check.
    const DeviceModel& device = *findDevice(options.device);
    // With a full screen the named device plays no part, so there is nothing to compare.
    if (values.platformOption->count() > 0 && !options.fullscreen) {
        if (options.platform == engine::PlatformKind::ios && device.isAndroid)
            return fail(options.device + " is an Android phone: --platform ios needs an iPhone or iPad");
        // The default device counts too: --platform android alone is refused, since iphone4 is not
        // an Android phone.
        if (options.platform == engine::PlatformKind::android && !device.isAndroid)
            return fail(options.device + " is an iOS device: --platform android needs an android-* device");
    }
    return { options, {} };
}

// The same folders as every other program on the app's state (kalvo-cli).
std::filesystem::path defaultDocumentsDir()
{
    // The name is qualified because a plain call would find this function again and recurse
    // without end; the same holds for the temporary folder below.
    return engine::defaultDocumentsDir();
}

std::filesystem::path defaultTemporaryDir()
{
    return engine::defaultTemporaryDir();
}

}
