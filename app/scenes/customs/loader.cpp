/*
 * Runs a status bar through its life: built below the edge, slid up with a turning spinner, then
 * given its outcome and removed. Construction places the view out of sight and autoStart sets it
 * moving. closeScene leads through a pause and a slide down to removeMe, about three seconds after
 * the last outcome.
 */
#include "app/scenes/customs/loader.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double barHeight = 60;
constexpr double hiddenDrop = 100; // below the resting place
constexpr double spinnerSize = 40;
constexpr double spinnerLeftOfCentre = 100;
constexpr double textGap = 8;
constexpr double turnMs = 2000;
constexpr double slideMs = 1000;
constexpr double outcomeShownMs = 2000;
// The ids under which the options popup shows the overlay.
constexpr std::string_view overlayIds[] = { customId::loader, customId::loader2 };

class Loader final : public View {
public:
    Loader(AppContext& context, const Value& params)
        : View(context)
    {
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        const double middle = display.contentHeight() - barHeight / 2;
        auto& bar = display.newRect(*this, display.centerX(), middle, w, barHeight);
        bar.setFillColor(1, 1, 1);
        m_spinner = &display.newImageRect(*this, "art/options/loader.png", spinnerSize, spinnerSize);
        m_spinner->x = display.centerX() - spinnerLeftOfCentre;
        m_spinner->y = middle;
        const std::string text = params.is_string() ? params.get<std::string>() : std::string(context.strings["options_scan_start"]);
        // With the centre at 160 the spinner sits at 60 and the text starts at 60 + 20 + 8 = 88.
        m_text = &newText(context, this, text, m_spinner->x + spinnerSize / 2 + textGap, middle, context.css["scannerTitle"], "left", "center");
        // The bar is 60 high and rests on the bottom edge, so a drop of 100 hides it entirely.
        y = hiddenDrop;

        on(hook::autoStart, [this] { start(); });
        on(loaderOperation::closeScene, [this](const std::optional<std::string>& text) { finish(text); });
    }

private:
    void start()
    {
        turn();
        m_slide = animate(*this, { .y = 0, .time = slideMs, .easing = Easing::inOutQuad });
    }

    // One full turn, then the next from 0 again.
    void turn()
    {
        // Set back to 0 because the animation's target is the absolute angle 360; from there a new
        // turn would not move.
        m_spinner->rotation = 0;
        m_spin = animate(*m_spinner, { .rotation = 360, .time = turnMs, .onComplete = [this] { turn(); } });
    }

    void finish(const std::optional<std::string>& text)
    {
        // Cancelling also ends the chain, as each turn is started by the end of the one before.
        m_spin.cancel();
        if (text)
            m_text->setText(*text);
        // The last outcome told is the one that stays its full time.
        m_pause = after(outcomeShownMs, [this] {
            m_slide = animate(*this, { .y = hiddenDrop, .time = slideMs, .easing = Easing::inOutQuad, .onComplete = [this] { removeMe(); } });
        });
    }

    // The view is not told its own id, so it looks for the one under which the director holds it.
    // It returns right after destroyCustom, since the view may no longer exist then.
    void removeMe()
    {
        Director& director = *context.director;
        for (std::string_view id : overlayIds) {
            if (director.customView(id) == this) {
                director.destroyCustom(id);
                return;
            }
        }
    }

    Image* m_spinner = nullptr;
    Text* m_text = nullptr;
    Restartable<TransitionHandle> m_slide;
    // Replaced on each turn, so finish cancels the turn in progress.
    TransitionHandle m_spin;
    Restartable<TimerHandle> m_pause;
};

}

std::unique_ptr<View> newLoader(AppContext& context, const Value& params)
{
    return std::make_unique<Loader>(context, params);
}

}
