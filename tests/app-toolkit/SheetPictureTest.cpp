// The option sheet as the user sees it, drawn headless with the real fonts over a screen like
// the options popup. Set TOOLKIT_SHOTS to a folder to keep the pictures and look at them.
#include "support/TestApp.h"
#include "app/libs/core/extend.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;
using namespace kalvo;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

struct Pixel {
    int r = 0, g = 0, b = 0;
    // Compares each channel on its own: 117 with the default tolerance accepts 103 to 131.
    bool near(int rr, int gg, int bb, int tolerance = 14) const { return std::abs(r - rr) <= tolerance && std::abs(g - gg) <= tolerance && std::abs(b - bb) <= tolerance; }
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }
};

// A test app, an offscreen screen and a renderer that belong together. Animations are run to the
// wanted moment first, then draw() takes the picture that at() reads.
struct SheetPicture {
    kalvo::testing::TestApp app;
    std::unique_ptr<Screen> screen = Screen::headless(640, 960);
    // Uses the screen and the app's fonts, so it is declared after both and destroyed before them.
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>(screen->renderer(), *app.t.fonts());
    // Owned here: draw() replaces the surface and the destructor frees the last one.
    SDL_Surface* pixels = nullptr;

    explicit SheetPicture(DeviceInfo device)
        : app(std::move(device), { .realFonts = true })
    {
        // Maps 320 × 480 content units onto 640 × 960 pixels, two pixels to a unit.
        renderer->viewport = { 320, 480, 640, 960 };
        // A screen like the options popup under the sheet.
        auto& display = app.t->display();
        auto& screenLayer = *app.screens;
        auto& background = display.newRect(screenLayer, 160, 240, 320, 480);
        background.fill = toColor({ 235, 235, 235 });
        newText(*app.context, &screenLayer, "Twoje urządzenia Kalvo Player", 20, 40, app.context->css["options_h1"], "left");
        // Rows are centred at 130, 171, 212 and 253, so the first spans 110 to 150 and the last
        // 233 to 273; the background shows below that.
        for (int i = 0; i < 4; ++i) {
            auto& row = display.newRect(screenLayer, 160, 130 + 41 * i, 320, 40);
            row.fill = toColor({ 245, 245, 245 });
            row.strokeWidth = 1;
            row.strokeColor = toColor({ 200, 200, 200 });
            newText(*app.context, &screenLayer, "Kalvo Player " + std::to_string(i + 1), 20, 130 + 41 * i, app.context->css["options_stb"], "left");
        }
    }
    ~SheetPicture()
    {
        if (pixels)
            SDL_FreeSurface(pixels);
    }

    void draw(const std::string& name)
    {
        screen->beginFrame();
        renderer->draw(app.t->stage(), &app.t->native(), app.t.clock().nowMs());
        screen->present();
        // A second draw() would otherwise leak the surface of the first.
        if (pixels)
            SDL_FreeSurface(pixels);
        pixels = screen->readPixels();
        // Without the variable no picture is written, and the checks run the same.
        if (const char* folder = std::getenv("TOOLKIT_SHOTS"))
            screen->saveScreenshot(std::filesystem::path(folder) / (name + ".png"));
    }
    // Takes content units, so (300, 470) reads pixel (600, 940). draw() must have run before,
    // since pixels is null until then.
    Pixel at(double x, double y) const
    {
        const Point p = renderer->viewport.toPixels({ x, y });
        // pitch counts bytes, so the row is found on a byte pointer before the cast; reading it as
        // uint32_t relies on four bytes per pixel.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels->pixels) + static_cast<int>(p.y) * pixels->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[static_cast<int>(p.x)], pixels->format, &r, &g, &b);
        return { r, g, b };
    }

    void openPopup()
    {
        app.director().openPopup({ .moduleName = "native_options" });
        // Lets the opening finish, so the picture shows the sheet at rest.
        app.t.advance(1 + 400 + frame);
    }
    void buildCustom(Value params)
    {
        app.director().buildCustom({ .moduleName = "native_options", .customId = "native_options", .params = std::move(params), .group = app.popups });
        app.t.advance(1 + 400 + frame);
    }
};

// The first day gets the active style, the others the inactive one. Past seven items the names
// start over, so item 7 is "Dzisiaj" again, while name and data go on counting.
Value weekDays(const std::string& os, int count = 5)
{
    const char* names[] = { "Dzisiaj", "Jutro", "Sobota", "Niedziela", "Poniedziałek", "Wtorek", "Środa" };
    Value items = Value::array();
    for (int i = 0; i < count; ++i)
        items.push_back({ { "visibleName", names[i % 7] }, { "name", std::to_string(i) }, { "style", (i == 0 ? "active_" : "inactive_") + os }, { "data", i } });
    return items;
}

}

TEST(SheetPicture, PopupOnIosSlidesUpFromTheBottomOverADarkenedScreen)
{
    SheetPicture picture(kalvo::testing::iPhone());
    ASSERT_TRUE(picture.screen);
    picture.openPopup();
    picture.draw("popup-ios");
    // Three rows of 50 cover 330 to 480. x = 300 is far to the right of the labels, so the face
    // itself is measured.
    EXPECT_TRUE(picture.at(300, 470).near(255, 255, 255)) << picture.at(300, 470); // "Anuluj", full width
    EXPECT_TRUE(picture.at(300, 340).near(255, 255, 255)) << picture.at(300, 340); // "Kasuj"
    // Just above the sheet: the background of 235 at half brightness is about 117.
    EXPECT_TRUE(picture.at(300, 320).near(117, 117, 117)) << picture.at(300, 320); // darkened screen
    EXPECT_TRUE(picture.at(300, 430).near(230, 230, 230, 8)) << picture.at(300, 430); // the line above "Anuluj"
}

TEST(SheetPicture, PopupOnAndroidPopsUpNarrowerBelowTheMiddle)
{
    SheetPicture picture(kalvo::testing::android());
    picture.openPopup();
    picture.draw("popup-android");
    EXPECT_TRUE(picture.at(160, 300).near(255, 255, 255)) << picture.at(160, 300); // bottom row ends at 320
    EXPECT_TRUE(picture.at(160, 330).near(117, 117, 117)) << picture.at(160, 330);
    // This point lies on the last device row, whose 245 darkens to about 122, still within 14 of
    // 117.
    EXPECT_TRUE(picture.at(10, 250).near(117, 117, 117)) << picture.at(10, 250); // 25 of margin each side
}

TEST(SheetPicture, DayPickerSheetOnIosAndAsASmallMenuOnAndroid)
{
    SheetPicture ios(kalvo::testing::iPhone());
    ios.buildCustom({ { "data", weekDays("ios") } });
    ios.draw("custom-ios");
    // Five rows of 30 reach from 330 to 480, and the first item, the active one, takes 450 to 480.
    EXPECT_TRUE(ios.at(160, 475).near(0, 155, 255)) << ios.at(160, 475); // the active day, at the bottom
    EXPECT_TRUE(ios.at(300, 420).near(255, 255, 255)) << ios.at(300, 420);

    SheetPicture android(kalvo::testing::android());
    android.buildCustom({ { "data", weekDays("android") }, { "xPos", 100 }, { "yPos", 110 } });
    android.draw("custom-android");
    // With yPos 110 the first item is again the lowest, from 230 to 260.
    EXPECT_TRUE(android.at(200, 255).near(0, 155, 255)) << android.at(200, 255); // rows 110 to 260
    EXPECT_TRUE(android.at(200, 120).near(255, 255, 255)) << android.at(200, 120);
    // Left of the sheet's edge at 100, on a device row of 245, which is within 14 of 235; darkened
    // it would be about 122.
    EXPECT_TRUE(android.at(50, 120).near(235, 235, 235)) << android.at(50, 120); // not darkened

    SheetPicture tall(kalvo::testing::android());
    tall.buildCustom({ { "data", weekDays("android", 12) }, { "xPos", 100 } });
    tall.draw("custom-android-tall");
    EXPECT_TRUE(tall.at(200, 100).near(255, 255, 255)) << tall.at(200, 100); // the container from 90 to 330
    // Below the container but close to its edge, so the wider tolerance accepts values down to
    // 205.
    EXPECT_TRUE(tall.at(200, 340).near(235, 235, 235, 30)) << tall.at(200, 340);
}

TEST(SheetPicture, LoadingOverlayRestsAlongTheBottomEdge)
{
    SheetPicture picture(kalvo::testing::iPhone());
    picture.app.director().buildCustom({ .moduleName = "loader", .customId = "loader", .group = picture.app.popups });
    // The rise takes 1000 ms; the further 500 make sure that the overlay is at rest.
    picture.app.t.advance(1 + 1000 + 500);
    picture.draw("loader-ios");
    EXPECT_TRUE(picture.at(300, 470).near(255, 255, 255)) << picture.at(300, 470);
    // Just above 480 - 60 = 420, and the screen keeps its 235: the loader does not darken what
    // lies behind it.
    EXPECT_TRUE(picture.at(300, 415).near(235, 235, 235)) << picture.at(300, 415); // the bar is 60 high
}
