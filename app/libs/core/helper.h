#pragma once

#include "engine/platform/Device.h"

#include <string>

namespace kalvo {

// The device helper: the operating-system word that the shared visual parts read (the scene
// manager's effects, the font families, the option sheet's row styles). "ios" or "android";
// in the desktop simulator it follows the simulated model.
struct DeviceHelper {
    explicit DeviceHelper(const engine::DeviceInfo& device);
    std::string whatOs;

    // Ask these, not the word: the visual parts come in exactly these two forms.
    bool isIos() const { return whatOs == "ios"; }
    bool isAndroid() const { return !isIos(); }
};

}
