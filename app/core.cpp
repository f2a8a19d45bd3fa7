/*
 * Builds the app's five root groups, hands the scene, sub-menu and popup ones to the director and
 * opens the splash, whose close callback runs startContinuation. That step builds the menu and
 * asks for a promo, while the system's key and lifecycle callbacks lead to onKey and
 * onSystemEvent. The callbacks given out here hold a plain `this`, so App's destructor removes the
 * views before it frees the Core. m_running tells whether the menu has been started, and
 * m_lifetime ends delayed work that is still pending.
 */
#include "app/core.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/promo.h"

namespace kalvo {

namespace {

constexpr double exitQuestionDelayMs = 100;
constexpr double promoDelayMs = 300;

}

Core::Core(AppContext& context)
    : m_context(context)
{
    auto& display = context.engine.display();
    auto& stage = display.stage();

    auto& background = display.newGroup(stage);
    auto& backdrop = display.newRect(background, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
    // Colour channels run from 0 to 1: 235 / 255 is about 0.92, a light grey.
    backdrop.setFillColor(235 / 255.0, 235 / 255.0, 235 / 255.0);
    m_background = engine::Weak<engine::Group>(background);
    m_scene = engine::Weak<engine::Group>(display.newGroup(stage));
    m_menu = engine::Weak<engine::Group>(display.newGroup(stage));
    m_subMenu = engine::Weak<engine::Group>(display.newGroup(stage));
    m_popup = engine::Weak<engine::Group>(display.newGroup(stage));

    auto& director = *context.director;
    // The groups are assigned before the splash opens, because the splash is itself a popup and
    // belongs in popupLayer. The menu layer is passed later, with buildCustom.
    director.assignGroups({
        .sceneGroup = &sceneLayer(),
        .popupGroup = &popupLayer(),
        .custom = AssignGroups::Custom { .group = &subMenuLayer(), .customId = customId::subMenu },
    });
    director.openPopup({
        .moduleName = module::splash,
        .callback = [this](const std::optional<Value>&) { startContinuation(); },
    });

    auto& system = context.engine.system();
    system.onSystemEvent = [this](engine::SystemEvent event) { onSystemEvent(event); };
    system.onKey = [this](const engine::KeyEvent& key) { return onKey(key); };
}

Core::~Core()
{
    auto& system = m_context.engine.system();
    system.onSystemEvent = nullptr;
    system.onKey = nullptr;
    // The pending work holds `this`, so it ends before the members go. An alert on screen is not
    // kept in m_lifetime and is cancelled by its id instead.
    m_lifetime.end();
    if (m_exitQuestion)
        m_context.engine.native().cancelAlert(m_exitQuestion);
    // The handles are weak: a layer that is already gone reads as null and is skipped.
    for (auto* layer : { &m_popup, &m_subMenu, &m_menu, &m_scene, &m_background }) {
        if (engine::Group* group = layer->get())
            group->removeSelf();
    }
}

void Core::startContinuation()
{
    // Set with or without an Api, since the menu is built either way.
    m_running = true;
    Api* api = m_context.api.get();
    if (api)
        api->helper().setNextDay();
    m_context.director->buildCustom({ .moduleName = module::menu, .customId = customId::menu, .group = &menuLayer() });
    if (!api) {
        m_context.print({ "Start: no Box link: no Wi-Fi check and no promo" });
        return;
    }
    api->isOnWifi();
    m_lifetime.keep(api->getPromo([this](const std::optional<PromoRecord>& promo) {
        if (!promo) {
            m_context.print({ "Get Promo: download error" });
            return;
        }
        // The parameters are made now, while the promo record is at hand: `promo` is only a
        // reference and may be gone when the delay ends.
        m_lifetime.keep(m_context.engine.scheduler().after(promoDelayMs, [this, params = popups::promoParams(*promo)] {
            m_context.director->openPopup({ .moduleName = module::promo, .params = params });
        }));
    }));
}

bool Core::onKey(const engine::KeyEvent& key)
{
    // A press is left unhandled and only its release acts, so one push of the key closes one
    // popup.
    if (key.keyName != "back" || key.phase != engine::KeyPhase::up)
        return false;
    auto& director = *m_context.director;
    if (director.popupCount() > 0) {
        // The popup closes itself (its own effect, then the scene manager).
        if (View* top = director.topPopup())
            top->call(hook::closeScene);
        return true;
    }
    askToExit();
    return true;
}

void Core::askToExit()
{
    // One question at a time: a second press while it is pending or shown adds nothing.
    if (m_exitQuestionTimer.isActive() || m_exitQuestion)
        return;
    // For the first 100 ms the timer marks the question as pending; after that the alert's id
    // marks it as shown, until the answer sets it back to 0.
    m_exitQuestionTimer = m_lifetime.keep(m_context.engine.scheduler().after(exitQuestionDelayMs, [this] {
        const auto& strings = m_context.strings;
        m_exitQuestion = m_context.engine.native().showAlert(std::string(strings["appName"]), std::string(strings["closeAppText"]), { std::string(strings["yes"]), std::string(strings["no"]) }, [this](int button) {
            m_exitQuestion = 0;
            if (button == 1)
                m_context.engine.system().exitApp();
        });
    }));
}

void Core::onSystemEvent(engine::SystemEvent event)
{
    switch (event) {
    case engine::SystemEvent::applicationStart:
        break;
    case engine::SystemEvent::applicationResume:
        onResume();
        break;
    case engine::SystemEvent::applicationSuspend:
    case engine::SystemEvent::applicationExit:
        // A mobile system may end a suspended app without another event, so the state is saved at
        // suspend and not only at exit.
        m_context.saveGameData();
        break;
    }
}

void Core::onResume()
{
    auto& director = *m_context.director;
    if (Api* api = m_context.api.get()) {
        // Before the start continuation there is no next-day mark yet and no menu to reset.
        if (m_running && api->helper().nextDayCheck()) {
            m_context.print({ "It's next day" });
            customs::resetDownloadData(director, true);
        } else if (m_running) {
            m_context.print({ "the same day" });
        }
        api->getStbStatus();
    }
    // Runs on each resume, with or without an Api.
    customs::resumeRemoteMenu(director);
    if (View* top = director.topPopup(); top && top->has(hook::manualResume))
        director.firePopup(hook::manualResume);
}

}
