#pragma once

#include "engine/display/Geometry.h"

namespace kalvo {

// The content area for a portrait screen of pw × ph pixels: the logical surface in which all
// of the app's sizes and positions are given.
engine::Size contentArea(double pixelWidth, double pixelHeight);

}
