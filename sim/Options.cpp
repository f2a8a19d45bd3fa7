#include "sim/Options.h"

#include "sim/RemoteKeys.h"

#include "sim/Devices.h"
#include "engine/platform/UserFolders.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

namespace sim {

namespace {

bool isHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

}

bool isValidServer(const std::string& hostAndPort)
{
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
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535;
}

std::string usage()
{
    std::string devices;
    for (auto& d : deviceTable())
        devices += "                         " + d.name + " (" + std::to_string(d.pixelWidth) + "x" + std::to_string(d.pixelHeight) + ", " + d.model + ")\n";
    return "Usage: kalvo-pilot [options]\n"
           "Runs Kalvo Player Pilot in a simulated phone: in a window, or headless.\n"
           "\n"
           "  --device NAME          the phone to simulate (default iphone4):\n"
        + devices
        + "  --platform KIND        simulator (default: a desktop simulator of the device),\n"
          "                         ios or android (behave as that device itself)\n"
          "  --network STATE        wifi, mobile or none (default: this machine's interfaces)\n"
          "  --content-server HOST[:PORT]  the operator's content server\n"
          "  --documents DIR        the app's documents (default ~/.local/share/kalvo-pilot)\n"
          "  --temp DIR             the app's temporary files (default ~/.cache/kalvo-pilot)\n"
          "  --headless             draw off screen, without a window or a sound card\n"
          "  --script FILE          run the input script FILE (one command a line:\n"
          "                         wait MS, tap X Y, tap-on NAME, down X Y, move X Y, up X Y,\n"
          "                         press X Y MS, drag X1 Y1 X2 Y2 MS, key back, key backspace,\n"
          "                         type TEXT, paste TEXT, return, suspend, resume,\n"
          "                         screenshot NAME, network wifi|mobile|none, alert N,\n"
          "                         hold NAME, quit; # comments); headless, the run ends with\n"
          "                         the script. tap-on taps the topmost shown object of that\n"
          "                         name (a key: the key it sends); screenshot prints what the\n"
          "                         app shows (\"screenshot: FILE shows ...\").\n"
          "                         network needs --network; alert N presses button N of the\n"
          "                         topmost alert, or nothing when none is shown; hold prints\n"
          "                         \"hold: NAME\" and waits for SIGUSR1 (at most 60 s)\n"
          "  --watchdog MS          print \"watchdog: ...\" for every turn of the loop whose work\n"
          "                         takes longer than MS (screenshots left out), and the\n"
          "                         longest turn at the end (\"loop: ...\")\n"
          "  --screenshots DIR      where screenshot NAME writes NAME.png (default .)\n"
          "  --demo                 show the engine's demo scene instead of the app\n"
          "  --help                 show this text\n"
          "\n"
          "In a window the mouse is the finger and Escape is the back key. While the remote\n"
          "shows, the keyboard works it as a tap on the key would (a key of another pad shows\n"
          "that pad first; a held key is a held finger):\n"
        + RemoteKeys::help();
}

ParsedOptions parseOptions(std::span<const std::string> args)
{
    Options options;
    auto fail = [](std::string message) { return ParsedOptions { std::nullopt, std::move(message) }; };
    bool platformGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--device" || arg == "--platform" || arg == "--network" || arg == "--content-server" || arg == "--documents" || arg == "--temp" || arg == "--script"
            || arg == "--screenshots" || arg == "--watchdog") {
            if (!value(v))
                return fail(arg + " needs a value");
            if (arg == "--device") {
                if (!findDevice(v))
                    return fail("unknown device \"" + v + "\" (see --help)");
                options.device = v;
            } else if (arg == "--platform") {
                platformGiven = true;
                if (v == "simulator")
                    options.platform = engine::PlatformKind::simulator;
                else if (v == "ios")
                    options.platform = engine::PlatformKind::ios;
                else if (v == "android")
                    options.platform = engine::PlatformKind::android;
                else
                    return fail("--platform is simulator, ios or android, not \"" + v + "\"");
            } else if (arg == "--network") {
                if (v == "wifi")
                    options.network = engine::NetworkState { true, false };
                else if (v == "mobile")
                    options.network = engine::NetworkState { true, true };
                else if (v == "none")
                    options.network = engine::NetworkState { false, false };
                else
                    return fail("--network is wifi, mobile or none, not \"" + v + "\"");
            } else if (arg == "--content-server") {
                if (!isValidServer(v))
                    return fail("--content-server takes HOST or HOST:PORT, not \"" + v + "\"");
                options.contentServer = v;
            } else if (arg == "--documents") {
                options.documentsDir = v;
            } else if (arg == "--temp") {
                options.temporaryDir = v;
            } else if (arg == "--script") {
                options.script = v;
            } else if (arg == "--watchdog") {
                char* end = nullptr;
                const double ms = std::strtod(v.c_str(), &end);
                if (*end != '\0' || !(ms >= 1 && ms <= 60000))
                    return fail("--watchdog takes milliseconds from 1 to 60000, not \"" + v + "\"");
                options.watchdogMs = ms;
            } else {
                options.screenshotsDir = v;
            }
        } else {
            return fail("unknown option \"" + arg + "\" (see --help)");
        }
    }
    const DeviceModel& device = *findDevice(options.device);
    if (platformGiven) {
        if (options.platform == engine::PlatformKind::ios && device.isAndroid)
            return fail(options.device + " is an Android phone: --platform ios needs an iPhone or iPad");
        if (options.platform == engine::PlatformKind::android && !device.isAndroid)
            return fail(options.device + " is an iOS device: --platform android needs an android-* device");
    }
    return { options, {} };
}

// The same folders as every other program on the app's state (kalvo-cli).
std::filesystem::path defaultDocumentsDir()
{
    return engine::defaultDocumentsDir();
}

std::filesystem::path defaultTemporaryDir()
{
    return engine::defaultTemporaryDir();
}

}
