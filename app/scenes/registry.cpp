#include "app/scenes/registry.h"

#include "app/scenes/customs/loader.h"
#include "app/scenes/customs/native_options.h"
#include "app/scenes/popups/native_options.h"
#include "app/scenes/popups/splash.h"

namespace kalvo {

// One line per module; a scene's name is its module's name.
SceneRegistry appScenes()
{
    SceneRegistry scenes;

    // Screens.

    // Popups.
    scenes.popups["splash"] = popups::newSplash;
    scenes.popups["native_options"] = popups::newNativeOptions;

    // Custom views.
    scenes.customs["loader"] = customs::newLoader;
    scenes.customs["native_options"] = customs::newNativeOptions;

    return scenes;
}

}
