#pragma once

#include <memory>

namespace kalvo {

struct AppContext;
class Core;

// Brings the app up on a fresh context, in order: the analytics service with the key for
// this operating system, the status bar (which fixes the layout under it), the click sound,
// the saved state from "data.js" (or the defaults), the Box link on it, and last `core`, which
// opens the splash.
std::unique_ptr<Core> startApp(AppContext& context);

}
