/*
 * Loads a promo picture behind a white backdrop and a spinner, slides it in and runs the promo's
 * action when it is touched. The constructor builds the parts with the content transparent, and
 * the auto-start hook requests the picture. Its outcome goes to arrived, which shows the content
 * or closes the popup. Leaving by touch, button or hook goes through closeScene, where m_closing
 * lets the first call alone start the way out.
 */
#include "app/scenes/popups/promo.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "engine/Engine.h"

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double pictureWidth = 400;
constexpr double pictureHeight = 640;
constexpr double spinnerSize = 40;
constexpr double turnMs = 2000;
constexpr double startOpacity = 0.1;
constexpr double fadeInMs = 300;
constexpr double arriveMs = 600;
constexpr double fadeOutMs = 200;
constexpr double leaveMs = 300;
constexpr double closeX = 50;
constexpr double closeY = 45;

class Promo final : public View {
public:
    Promo(AppContext& context, const Value& params)
        : View(context)
        , m_promo(promoFromParams(params))
    {
        auto& display = context.engine.display();
        m_backdrop = &display.newRect(*this, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
        m_backdrop->setFillColor(1, 1, 1);
        m_backdrop->alpha = startOpacity;
        animate(*m_backdrop, { .alpha = 1, .time = fadeInMs });
        // Held weakly because arrived removes the image while turn may still want it.
        m_spinner = Weak<Image>(display.newImageRect(*this, "art/options/loader.png", spinnerSize, spinnerSize));
        m_spinner->x = display.centerX();
        m_spinner->y = display.centerY();
        turn();

        m_content = &display.newGroup(*this);
        m_content->alpha = 0;
        m_closeButton = &display.newGroup(*m_content);
        m_closeButton->x = closeX;
        m_closeButton->y = closeY;
        auto& shade = display.newRect(*m_closeButton, 0, 0, 120, 50);
        shade.setFillColor(0, 0, 0, 0.5);
        display.newImageRect(*m_closeButton, "art/help-close.png", 80, 40);

        on(hook::autoStart, [this] { start(); });
        on(hook::closeScene, [this] { closeScene(); });
    }

private:
    // Each lap starts the next on completion, so the spinner goes round until arrived cancels it.
    // Rotation returns to 0 first: a second lap from 360 to 360 would stand still.
    void turn()
    {
        Image* spinner = m_spinner.get();
        if (!spinner)
            return;
        spinner->rotation = 0;
        m_spin = animate(*spinner, { .rotation = 360, .time = turnMs, .onComplete = [this] { turn(); } });
    }

    void start()
    {
        m_closeButton->touchListener = [this](TouchEvent& event) {
            if (event.phase == TouchPhase::ended && m_closeActive) {
                m_closeActive = false;
                closeScene();
            }
            return true;
        };
        m_closeButton->tapListener = [](TapEvent&) { return true; };
        // Taken before the request, since arrived can run inside that call and end this view, and
        // keep needs the view alive.
        const Weak<View> open(*this);
        DownloadHandle picture = context.download.image(*m_content, m_promo.imageUrl, { .id = m_promo.id, .w = pictureWidth, .h = pictureHeight }, [this](const ImageOutcome& outcome) { arrived(outcome); });
        // A cached picture or an address of no known kind is handled at once, and a failure has
        // closed the popup by now; a download goes with the popup should it close first.
        if (open)
            keep(picture);
    }

    void arrived(const ImageOutcome& outcome)
    {
        // Cancelled before the image is removed, so that no further lap is started on it.
        m_spin.cancel();
        if (Image* spinner = m_spinner.get())
            spinner->removeSelf();
        if (outcome.isError || !outcome.img) {
            context.director->closePopup(*this);
            return;
        }
        // On screen from here on: this is the showing that the promo's count goes by.
        if (context.api)
            context.api->promoShown(m_promo.id);
        // The content starts one picture height down, at 640, and rises to 0 while it fades in.
        m_content->y = pictureHeight;
        animate(*m_content, { .y = 0, .alpha = 1, .time = arriveMs, .easing = Easing::inOutQuad });
        outcome.img->touchListener = [this](TouchEvent& event) {
            if (event.phase == TouchPhase::began)
                touched();
            return true;
        };
        // The picture joined the group after the button and would otherwise cover it.
        m_closeButton->toFront();
    }

    // The first active target wins, in the order url, zap, app: with url and zap both active only
    // the address is opened. A url leaves the popup open, the other two close it, and with none
    // active the touch is merely logged.
    void touched()
    {
        if (m_closing)
            return;
        const PromoRecord::Action& action = m_promo.action;
        if (action.url.isActive) {
            context.engine.system().openUrl(action.url.target);
        } else if (action.zap.isActive) {
            if (context.api)
                context.api->zapProgram({}, action.zap.target);
            closeScene();
        } else if (action.app.isActive) {
            if (context.api)
                context.api->turnOnApp(action.app.target);
            closeScene();
        }
        // Still valid after closeScene, which only starts the transitions; the popup closes when
        // they have run.
        context.analytics.logEvent("Promo: " + m_promo.id);
    }

    void closeScene()
    {
        if (m_closing)
            return;
        m_closing = true;
        m_closeActive = false;
        animate(*m_backdrop, { .alpha = 0, .time = fadeOutMs });
        // The content drops to one and a half screen heights, 1200 for a height of 800. The popup
        // closes at the end of this transition because it is the longer one: 300 ms against the
        // backdrop's 200.
        animate(*m_content, { .y = 1.5 * context.engine.display().contentHeight(), .time = leaveMs, .easing = Easing::inOutQuad, .onComplete = [this] { context.director->closePopup(*this); } });
    }

    const PromoRecord m_promo;
    Rect* m_backdrop = nullptr;
    Weak<Image> m_spinner;
    TransitionHandle m_spin;
    Group* m_content = nullptr;
    Group* m_closeButton = nullptr;
    bool m_closeActive = true;
    bool m_closing = false;
};

}

std::unique_ptr<View> newPromo(AppContext& context, const Value& params)
{
    return std::make_unique<Promo>(context, params);
}

}
