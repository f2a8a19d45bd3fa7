#pragma once

#include "engine/platform/Device.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A phone the simulator can be: its screen and what its platform reports.
struct DeviceModel {
    std::string name;  // the --device name
    std::string model; // what the platform reports ("iPhone", "Nexus One")
    int pixelWidth;
    int pixelHeight;
    double densityDpi;
    int statusBarPixels;
    bool isAndroid;
};

const std::vector<DeviceModel>& deviceTable();
// Null for a name not in the table.
const DeviceModel* findDevice(std::string_view name);
// The phone that a whole screen is (--fullscreen): its own pixels and density (160 dpi when
// the system does not say), an Android-style status bar of 25 dp.
DeviceModel screenDevice(int pixelWidth, int pixelHeight, double densityDpi);

// What the engine reports for `device` running as `platform`. In the desktop simulator the
// platform is the desktop's, the environment "simulator" and the model the simulated one.
engine::DeviceInfo deviceInfo(const DeviceModel& device, engine::PlatformKind platform);

// Screen pixels per screen point, the unit of native text fields' font sizes: the phone's own
// ratio (iOS: pixel width / 320, or / 768 on an iPad; Android: density / 160), and 1 in the
// desktop simulator, which reports no ratio.
double pixelsPerPoint(const engine::DeviceInfo& device);

// Whether the device shows the iOS status bar and alert look (an iOS device, or a simulated
// iPhone or iPad).
bool looksLikeIos(const engine::DeviceInfo& device);

}
