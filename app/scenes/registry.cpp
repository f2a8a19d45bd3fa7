#include "app/scenes/registry.h"

#include "app/scenes/popups/splash.h"

namespace kalvo {

// One line per module; a scene's name is its module's name.
SceneRegistry appScenes()
{
    SceneRegistry scenes;

    // Screens.

    // Popups.
    scenes.popups["splash"] = popups::newSplash;

    // Custom views.

    return scenes;
}

}
