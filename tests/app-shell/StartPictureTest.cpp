// The start as the user sees it, drawn headless with the real fonts and pictures. Set
// APP_SHELL_SHOTS to a folder to keep the pictures and look at them.
#include "app/App.h"
#include "app/libs/core/director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestEngine.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kalvo;

namespace {

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool near(int rr, int gg, int bb, int tolerance = 12) const { return std::abs(r - rr) <= tolerance && std::abs(g - gg) <= tolerance && std::abs(b - bb) <= tolerance; }
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }
};

struct StartPicture {
    engine::TestEngine t { engine::TestEngine::Options { .realFonts = true } };
    std::unique_ptr<engine::Screen> screen = engine::Screen::headless(640, 960);
    std::unique_ptr<engine::Renderer> renderer = std::make_unique<engine::Renderer>(screen->renderer(), *t.fonts());
    std::unique_ptr<App> app;
    SDL_Surface* pixels = nullptr;

    StartPicture()
    {
        renderer->viewport = { 320, 480, 640, 960 };
        t->display().contentScale = 0.5;
        // A plain blue popup stands in for the options popup that the splash opens.
        app = std::make_unique<App>(t.engine(), AppConfig {});
        app->context().director->registry().popups["options"] = [](AppContext& context, const Value&) {
            auto view = std::make_unique<View>(context);
            context.engine.display().newRect(*view, 160, 240, 320, 480).fill = toColor({ 0, 155, 255 });
            return view;
        };
    }
    ~StartPicture()
    {
        app.reset();
        if (pixels)
            SDL_FreeSurface(pixels);
    }
    void draw(const std::string& name)
    {
        screen->beginFrame();
        renderer->draw(t->stage(), &t->native(), t.clock().nowMs());
        screen->present();
        if (pixels)
            SDL_FreeSurface(pixels);
        pixels = screen->readPixels();
        if (const char* folder = std::getenv("APP_SHELL_SHOTS"))
            screen->saveScreenshot(std::filesystem::path(folder) / (name + ".png"));
    }
    Pixel at(double x, double y) const
    {
        const engine::Point p = renderer->viewport.toPixels({ x, y });
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels->pixels) + static_cast<int>(p.y) * pixels->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[static_cast<int>(p.x)], pixels->format, &r, &g, &b);
        return { r, g, b };
    }
};

}

TEST(StartPicture, TheSplashThenTheOptionsPopupSlidingOverIt)
{
    StartPicture picture;
    ASSERT_TRUE(picture.screen);
    // Drawn before its autoStart opens the options popup.
    picture.draw("splash");
    EXPECT_TRUE(picture.at(20, 300).near(255, 255, 255)) << picture.at(20, 300);
    EXPECT_TRUE(picture.at(91, 100).near(0, 155, 255)) << picture.at(91, 100); // the logo

    // Half way through the iOS opening effect the splash has moved left under its dimming.
    picture.t.advance(1 + 150);
    picture.draw("options-sliding-in");
    EXPECT_TRUE(picture.at(310, 300).near(0, 155, 255)) << picture.at(310, 300);
    const Pixel dimmed = picture.at(20, 300);
    EXPECT_LT(dimmed.r, 230) << dimmed;
    EXPECT_GT(dimmed.r, 60) << dimmed;

    picture.t.advance(300);
    picture.draw("options-open");
    EXPECT_TRUE(picture.at(20, 300).near(0, 155, 255)) << picture.at(20, 300);
}
