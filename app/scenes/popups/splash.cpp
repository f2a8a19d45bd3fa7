/*
 * Fills the screen with white, a logo and a motionless spinner picture, then opens the options
 * popup over itself with `init` set. The way out is a chain: the options popup's callback closes
 * the popup on top, which by then is the splash.
 */
#include "app/scenes/popups/splash.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

namespace kalvo::popups {

namespace {

class Splash final : public View {
public:
    explicit Splash(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        auto& background = display.newRect(*this, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
        background.setFillColor(1, 1, 1);
        auto& logo = display.newImageRect(*this, "art/loader/kalvoLogo.png", 209, 32);
        logo.x = display.centerX();
        logo.y = 100;
        auto& spinner = display.newImageRect(*this, "art/options/loader.png", 80, 80);
        spinner.x = display.centerX();
        spinner.y = display.centerY();

        on(hook::autoStart, [this] { start(); });
    }

private:
    void start()
    {
        auto& director = *context.director;
        // The callback captures the director and not the view, and it ignores the result, so the
        // splash closes whether or not a box was picked.
        director.openPopup({
            .moduleName = module::options,
            .params = { { "init", true } },
            // The top popup at that moment is the splash itself.
            .callback = [&director](const std::optional<Value>&) { director.closePopup(); },
            .nativeEffect = true,
        });
    }
};

}

std::unique_ptr<View> newSplash(AppContext& context, const Value&)
{
    return std::make_unique<Splash>(context);
}

}
