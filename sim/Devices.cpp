/*
 * Holds the table of phones that can be simulated and turns an entry, or the real screen, into the
 * device description the engine reads. A DeviceModel comes from findDevice or screenDevice,
 * deviceInfo combines it with a platform, and the last two functions work from that result alone.
 */
#include "sim/Devices.h"

#include "version/Version.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Built at the first call and kept until the program ends, so references and pointers into it stay
// valid. Status bars are rounded to whole pixels: 25 dp at 240 dpi is 37.5, stored as 38.
const std::vector<DeviceModel>& deviceTable()
{
    // Status bars: 20 points on iOS, 25 dp on Android, in each screen's own pixels.
    static const std::vector<DeviceModel> table {
        { "iphone4", "iPhone", 640, 960, 326, 40, false },
        { "iphone5", "iPhone", 640, 1136, 326, 40, false },
        { "ipad", "iPad", 768, 1024, 132, 20, false },
        { "ipad-retina", "iPad", 1536, 2048, 264, 40, false },
        { "android-mdpi", "HTC Magic", 320, 480, 160, 25, true },
        { "android-hdpi", "Nexus One", 480, 800, 240, 38, true },
        { "android-xhdpi", "Galaxy Nexus", 720, 1280, 320, 50, true },
        { "android-xxhdpi", "Nexus 5", 1080, 1920, 480, 75, true },
    };
    return table;
}

// The match is exact, including case. The result points into the table, so the caller must not
// free it.
const DeviceModel* findDevice(std::string_view name)
{
    auto& table = deviceTable();
    auto it = std::find_if(table.begin(), table.end(), [&](const DeviceModel& d) { return d.name == name; });
    return it == table.end() ? nullptr : &*it;
}

DeviceModel screenDevice(int pixelWidth, int pixelHeight, double densityDpi)
{
    const double dpi = densityDpi > 0 ? densityDpi : 160;
    // At 240 dpi the bar is 37.5 pixels, which lround makes 38. The model "Linux" keeps
    // looksLikeIos false in the simulator.
    return { "screen", "Linux", pixelWidth, pixelHeight, dpi, static_cast<int>(std::lround(25 * dpi / 160)), false };
}

// The model and screen come from `device`, the names from `platform`; whether the two fit is not
// checked here.
engine::DeviceInfo deviceInfo(const DeviceModel& device, engine::PlatformKind platform)
{
    engine::DeviceInfo info;
    info.platform = platform;
    info.model = device.model;
    info.pixelWidth = device.pixelWidth;
    info.pixelHeight = device.pixelHeight;
    info.densityDpi = device.densityDpi;
    info.statusBarPixels = device.statusBarPixels;
    info.appVersion = kalvo::programVersion;
    switch (platform) {
    case engine::PlatformKind::simulator:
        info.platformName = "Linux";
        info.environment = "simulator";
        break;
    case engine::PlatformKind::ios:
        info.platformName = "iPhone OS";
        info.environment = "device";
        break;
    case engine::PlatformKind::android:
        info.platformName = "Android";
        info.environment = "device";
        break;
    }
    return info;
}

double pixelsPerPoint(const engine::DeviceInfo& device)
{
    switch (device.platform) {
    case engine::PlatformKind::ios:
        // 640 / 320 and 1536 / 768 both give 2.
        return device.pixelWidth / (device.model == "iPad" ? 768.0 : 320.0);
    case engine::PlatformKind::android:
        return device.densityDpi / 160.0;
    case engine::PlatformKind::simulator:
        break;
    }
    return 1;
}

// In the simulator the platform says nothing about the phone, so the model decides.
bool looksLikeIos(const engine::DeviceInfo& device)
{
    if (device.platform == engine::PlatformKind::simulator)
        return device.model == "iPhone" || device.model == "iPad";
    return device.platform == engine::PlatformKind::ios;
}

}
