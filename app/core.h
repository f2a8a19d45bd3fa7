#pragma once

#include "app/libs/api/api.h"
#include "engine/core/Lifetime.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Weak.h"
#include "engine/display/Group.h"
#include "engine/platform/System.h"

#include <cstdint>

namespace kalvo {

struct AppContext;

// The running app's frame: the five root layers (background, screen, menu, sub-menu, popup)
// handed to the scene manager, the splash that starts it all, the start continuation that
// follows the splash, the back key and the lifecycle events.
class Core {
public:
    // Builds the layers, opens the splash and starts listening for keys and lifecycle events.
    explicit Core(AppContext& context);
    // Stops listening and removes the layers.
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    engine::Group& backgroundLayer() const { return *m_background.get(); }
    engine::Group& sceneLayer() const { return *m_scene.get(); }
    engine::Group& menuLayer() const { return *m_menu.get(); }
    engine::Group& subMenuLayer() const { return *m_subMenu.get(); }
    engine::Group& popupLayer() const { return *m_popup.get(); }

    // The splash's close callback: builds the menu and asks for what follows the start.
    void startContinuation();
    // The back key: closes the top popup, or with none open asks whether to leave the app.
    // Returns whether the key was handled (only its release is).
    bool onKey(const engine::KeyEvent& key);
    void onSystemEvent(engine::SystemEvent event);

private:
    void askToExit();
    void onResume();

    AppContext& m_context;
    engine::Weak<engine::Group> m_background;
    engine::Weak<engine::Group> m_scene;
    engine::Weak<engine::Group> m_menu;
    engine::Weak<engine::Group> m_subMenu;
    engine::Weak<engine::Group> m_popup;
    engine::TimerHandle m_exitQuestionTimer;
    engine::Lifetime m_lifetime; // the promo's answer and its delay, the exit question's delay: they end with the frame
    uint64_t m_exitQuestion = 0; // the alert on screen, 0 when none
    bool m_running = false;      // the start continuation has run: the menu and the next-day mark exist
};

}
