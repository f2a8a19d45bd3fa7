/*
 * Shows a key pad with a bottom bar and turns long swipes into volume and channel keys. Three
 * layers are stacked in order of creation: the pads, an undrawn swipe surface, and an overlay for
 * the bar and the feedback pictures. A touch runs through onSwipeTouch, which judges its direction
 * in m_swipe, then finishSwipe, which picks the key, then swipeAction, which sends it and shows a
 * picture. Pads change through showPad, at the start and on the changeContent operation.
 */
#include "app/scenes/remote.h"

#include "app/libs/AppContext.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/remote_pad.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::scenes {

using namespace engine;

namespace {

constexpr double decideDistance = 100; // a move this far makes the touch a swipe
constexpr double actDistance = 15;     // an end this far from the start acts
constexpr double settleMs = 100;
constexpr double feedbackFadeMs = 200;
constexpr double feedbackShownMs = 800;
constexpr double feedbackAboveCentre = 60;
constexpr double feedbackWidth = 200;
constexpr double feedbackHeight = 150;

// Undecided means that the latest move is still within decideDistance of the start. The state is
// judged anew on each move, so a finger coming back can return a swipe to undecided.
enum class Swipe { none,
    undecided,
    sideways,
    vertical };

class Remote final : public View {
public:
    explicit Remote(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        m_pads = &display.newGroup(*this);
        // Touches reach it only where no key takes them first (see onSwipeTouch); not drawn.
        m_surface = &display.newImageRect(*this, "art/bg.png", display.contentWidth(), display.contentHeight());
        m_surface->x = display.centerX();
        m_surface->y = display.centerY();
        m_surface->isVisible = false;
        m_surface->isHitTestable = true;
        m_overlay = &display.newGroup(*this);
        // Has to come before showPad, which names only the custom id and gives no group of its
        // own.
        context.director->assignGroups({ .custom = AssignGroups::Custom { .group = m_pads, .customId = customId::remoteScenes } });

        on(hook::autoStart, [this] { start(); });
        on(hook::autoClean, [this] { m_surface->touchListener = nullptr; });
        on(remoteOperation::changeContent, [this](const PadChoice& pad) {
            if (!pad.scene.empty())
                showPad(pad.scene);
        });
    }

private:
    void start()
    {
        auto& saveData = context.saveData;
        // An unset flag counts as not seen. It is set and saved before the popup opens, so the
        // instruction is not opened again on the next start of this screen.
        if (!saveData.instructionSeen.remote.value_or(false)) {
            saveData.instructionSeen.remote = true;
            context.saveGameData();
            context.director->openPopup({ .moduleName = module::instruction, .params = { { "whatScreen", "remote" } } });
        }
        m_surface->touchListener = [this](TouchEvent& event) { return onSwipeTouch(event); };
        showPad("multi");
        keep(context.director->buildCustom({ .moduleName = module::remoteMenu, .customId = customId::remoteMenu, .group = m_overlay }));
    }

    // The pad and the bottom bar are the remote's: they go with it.
    void showPad(const std::string& tab)
    {
        keep(context.director->buildCustom({ .moduleName = padModule(tab), .customId = customId::remoteScenes }));
    }

    // Keys lie below the surface but hear a touch first-hand: the surface passes every phase on
    // until a move has made the touch a swipe, and only then takes it.
    bool onSwipeTouch(TouchEvent& event)
    {
        Stage& stage = context.engine.stage();
        // Ownership is read from the stage for this touch's id, so no separate flag has to be kept
        // in step with the focus.
        const bool owned = stage.focus(event.id) == m_surface;
        const double dx = event.x - event.xStart;
        const double dy = event.y - event.yStart;
        switch (event.phase) {
        case TouchPhase::began:
            m_swipe = Swipe::undecided;
            return false;
        case TouchPhase::moved:
            // Distances count from the touch's start, and sideways is tested first: a move of 120
            // across and 150 down is a volume swipe.
            m_swipe = std::abs(dx) > decideDistance ? Swipe::sideways : std::abs(dy) > decideDistance ? Swipe::vertical
                                                                                                      : Swipe::undecided;
            if (m_swipe != Swipe::undecided && !owned)
                stage.setFocus(m_surface, event.id);
            // Once owned, the touch stays with the surface even if the finger returns to within
            // the deciding distance.
            return m_swipe != Swipe::undecided || owned;
        case TouchPhase::ended:
        case TouchPhase::cancelled:
            // A touch that never became a swipe is passed on, so the key below gets its release.
            if (!owned)
                return false;
            stage.setFocus(nullptr, event.id);
            finishSwipe(dx, dy);
            return true;
        }
        return false;
    }

    // The direction comes from the last move but the distance from the end point. A sideways swipe
    // judged at 120 that ends at 10 sends nothing, while one ending at 40 still acts, being beyond
    // actDistance.
    void finishSwipe(double dx, double dy)
    {
        const char* key = nullptr;
        const char* event = nullptr;
        if (m_swipe == Swipe::sideways && std::abs(dx) > actDistance) {
            key = dx > 0 ? "volume_up" : "volume_down";
            event = "Action: Remote_Swipe_Volume";
        } else if (m_swipe == Swipe::vertical && std::abs(dy) > actDistance) {
            // The y axis points down, so a dy of -130 is an upward swipe and gives channel_up.
            key = dy < 0 ? "channel_up" : "channel_down";
            event = "Action: Remote_Swipe_Channel";
        }
        if (!key) {
            m_swipe = Swipe::none;
            return;
        }
        swipeAction(key);
        m_settle = after(settleMs, [this] { m_swipe = Swipe::none; });
        context.analytics.logEvent(event);
    }

    void swipeAction(const std::string& key)
    {
        // A volume swipe sends its key twice, for two steps; a channel swipe sends it once, since
        // a second key would skip a channel.
        if (key.starts_with("volume")) {
            // As the bar's volume keys do: each reply brings a fresh read-out.
            for (int step = 0; step < 2; ++step)
                customs::sendRemoteKey(*this, key, [this] { customs::readRemoteVolume(*context.director); });
        } else
            customs::sendRemoteKey(*this, key);

        auto& display = context.engine.display();
        auto& feedback = display.newImageRect(*m_overlay, "art/volume/" + key + ".png", feedbackWidth, feedbackHeight);
        // For a centre at 240 the wish is 180, but a menu ending at 120 needs at least 120 + 75 =
        // 195, so 195 is taken.
        feedback.x = display.centerX();
        // Below the menu's band, which would cut it.
        feedback.y = std::max(display.centerY() - feedbackAboveCentre, customs::menuBottom(context) + feedbackHeight / 2);
        feedback.alpha = 0;
        animate(feedback, { .alpha = 1, .time = feedbackFadeMs });
        // Waits for the fade-in and the showing time, 200 + 800 ms, then fades out and removes the
        // picture at about 1200 ms, so that repeated swipes do not pile pictures up in the
        // overlay.
        animate(feedback, { .alpha = 0, .time = feedbackFadeMs, .delay = feedbackFadeMs + feedbackShownMs, .onComplete = [&feedback] { feedback.removeSelf(); } });
    }

    Group* m_pads = nullptr;
    Image* m_surface = nullptr;
    Group* m_overlay = nullptr;
    Swipe m_swipe = Swipe::none;
    Restartable<TimerHandle> m_settle;
};

}

std::unique_ptr<View> newRemote(AppContext& context, const Value&)
{
    return std::make_unique<Remote>(context);
}

}
