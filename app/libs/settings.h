#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace kalvo {

class DebugWriter;

// The device profile: the operating-system word, the status bar and the layout values that
// depend on it, the apps document's address, the build text and the build flags. Built once
// at start; only `setStatusBar` changes it, once.
class DeviceProfile {
public:
    // The build's debug flag; the console writer is chosen from it before the profile exists.
    static constexpr bool debugBuild = true;

    // `contentServer` is the operator's content server, "host" or "host:port".
    DeviceProfile(engine::Engine& engine, DebugWriter& print, const std::string& contentServer);

    // "ios", "android", or "www" in the desktop simulator.
    std::string whatOs;
    bool isIos() const { return whatOs == "ios"; }
    bool isAndroid() const { return whatOs == "android"; }
    bool isSimulator() const { return whatOs == "www"; }
    double statusBarHeight = 0; // content units; 0 until setStatusBar(true)
    double middleHeight = 0;    // height of the remote's middle pad area
    double spaceFromTop = 100;  // top of the remote's middle pad area
    bool isProduction = false;
    bool isTest = true;
    bool isDebug = debugBuild;
    std::string buildVersion = "16.01.2015, 16:27";
    std::string apiUrlApps;

    // Shows (true) or hides (false) the status bar. Shown on anything but Android, it fixes
    // statusBarHeight and shifts middleHeight and spaceFromTop by it. Call once, at start,
    // before any screen is built: a second call would shift the layout values again.
    void setStatusBar(bool visible);

private:
    engine::Engine& m_engine;
    DebugWriter& m_print;
};

}
