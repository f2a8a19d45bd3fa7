/*
 * Fixes the operating-system word at construction: the platform decides, and for the simulator the
 * models "iPhone" and "iPad" give "ios", any other model "android".
 */
#include "app/libs/core/helper.h"

namespace kalvo {

namespace {

std::string helperOs(const engine::DeviceInfo& device)
{
    switch (device.platform) {
    case engine::PlatformKind::android: return "android";
    case engine::PlatformKind::ios: return "ios";
    case engine::PlatformKind::simulator: break;
    }
    return device.model == "iPhone" || device.model == "iPad" ? "ios" : "android";
}

}

DeviceHelper::DeviceHelper(const engine::DeviceInfo& device)
    : whatOs(helperOs(device))
{
}

}
