#pragma once

// What the guide's scripted runs share: where a phone puts the menu, the sub-menu and the
// pickers' entries, a script builder, running kalvo-pilot on a script, and reading the
// emulator's request log.

#include "support/BoxSimProcess.h"
#include "support/Spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace guiderun {

struct Phone {
    std::string device;
    std::string platform;
    double height;    // content units
    double statusBar; // content units at the top
    bool android() const { return platform == "android"; }

    // The menu's buttons and the sub-menu's controls.
    double menuY() const { return statusBar + 24; }
    double subMenuY() const { return statusBar + 70; }
    // Entry n (from 0, top down) of a sheet of `count` entries opened by the sub-menu: on iOS
    // the sheet stands on the screen's bottom, on Android it hangs from the sub-menu.
    double subMenuSheetEntry(int n, int count) const { return android() ? 105 + 30 * n : height - 17 - 30 * (count - 1 - n); }
    // The button of an alert with a title, a line and "OK", centred on the screen: across the
    // bottom on iOS, at the bottom right on Android.
    double alertOkX() const { return android() ? 266 : 160; }
    double alertOkY() const { return height / 2 + (android() ? 46 : 34); }
};
inline const Phone phones[] = { { "iphone4", "ios", 480, 20 }, { "android-hdpi", "android", 800 * 320 / 480.0, 0 } };

inline std::string phoneName(const Phone& phone) { return phone.device == "iphone4" ? "iphone4" : "android_hdpi"; }

class Script {
public:
    void line(const std::string& text) { m_text << text << "\n"; }
    void wait(int ms) { line("wait " + std::to_string(ms)); }
    void tap(double x, double y, int settle = 150) { line("tap " + n(x) + " " + n(y)), wait(settle); }
    void press(double x, double y, int ms) { line("press " + n(x) + " " + n(y) + " " + std::to_string(ms)); }
    void drag(double x1, double y1, double x2, double y2, int ms) { line("drag " + n(x1) + " " + n(y1) + " " + n(x2) + " " + n(y2) + " " + std::to_string(ms)); }
    void shot(const std::string& name) { line("screenshot " + name); }
    std::string text() const { return m_text.str() + "quit\n"; }

private:
    static std::string n(double value) { return std::to_string(static_cast<int>(value)); }
    std::ostringstream m_text;
};

inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh documents folder with the box 127.0.0.2 active and the remote's and the options
// popup's first-use help seen (the guide's own help is left to show).
inline std::filesystem::path freshRoot(const std::string& run, const Phone& phone)
{
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-guide-run-" + std::to_string(getpid()) + "-" + run + "-" + phone.device);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << R"({"instructionSeen":{"remote":true,"options":true},"soundIsOn":false,)"
                                                  << R"("stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2","ads":{}})";
    return root;
}

// Runs kalvo-pilot on the script; its console in `out`. True when it ended by itself with 0.
inline bool runPilot(const Phone& phone, const std::filesystem::path& root, const std::string& script, std::string& out)
{
    std::ofstream(root / "script.txt") << script;
    const std::filesystem::path shots = SHOTS_DIR;
    std::filesystem::create_directories(shots);
    const int output = open((root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pilot = testsupport::spawn({ KALVO_PILOT, "--headless", "--device", phone.device, "--platform", phone.platform, "--network", "wifi", "--content-server",
                                               "127.0.0.1:8080", "--documents", (root / "documents").string(), "--temp", (root / "tmp").string(), "--script",
                                               (root / "script.txt").string(), "--screenshots", shots.string() },
        { .standardOutput = output, .standardError = output, .environment = { "SDL_AUDIODRIVER=dummy" } });
    close(output);
    int status = 0;
    waitpid(pilot, &status, 0);
    out = readFile(root / "out.txt");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The channel switches the box received: its digit keys, a new switch wherever more than
// 400 ms lie between two digits; with the gaps between the digits of each.
struct Zap {
    std::string digits;
    std::vector<int64_t> gaps;
};
inline std::vector<Zap> zapsIn(const testsupport::BoxSimProcess& sim)
{
    std::vector<Zap> zaps;
    int64_t last = 0;
    for (const auto& request : sim.requests("/RemoteControl/KeyHandling/sendKey")) {
        const std::string key = request["query"].value("key", "");
        if (key.size() != 1 || key[0] < '0' || key[0] > '9')
            continue;
        const int64_t time = request["time"];
        if (zaps.empty() || time - last > 400)
            zaps.push_back({});
        else
            zaps.back().gaps.push_back(time - last);
        zaps.back().digits += key;
        last = time;
    }
    return zaps;
}

}
