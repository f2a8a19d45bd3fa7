#pragma once

#include "app/libs/core/View.h"

namespace kalvo {

// Every scene module of the app, by name: the screens, the popups and the custom views.
SceneRegistry appScenes();

}
