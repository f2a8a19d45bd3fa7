#pragma once

#include <string>

namespace engine {

enum class PlatformKind { simulator, ios, android };

// What the app may ask about the device it runs on.
struct DeviceInfo {
    PlatformKind platform = PlatformKind::simulator;
    // "iPhone OS", "Android" or, in the desktop simulator, "Linux".
    std::string platformName = "Linux";
    // "iPhone", "iPad", or an Android model name such as "Nexus One".
    std::string model = "iPhone";
    // "simulator" or "device".
    std::string environment = "simulator";
    int pixelWidth = 640;
    int pixelHeight = 960;
    double densityDpi = 326;
    // The app's version string, as the platform gives it; empty when it gives none.
    std::string appVersion;
    // Height of the platform's status bar in screen pixels, when shown.
    int statusBarPixels = 40;
    bool isSimulator() const { return environment == "simulator"; }
};

}
