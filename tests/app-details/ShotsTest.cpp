// The details popup, the day picker and the apps screens drawn headless with the real fonts,
// on the two reference phones. Set DETAILS_SHOTS to a folder to write the pictures.
#include "Fixture.h"

#include "app/config.h"
#include "app/scenes/popups/audition.h"

#include <cstdlib>
#include <filesystem>

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

// The name does two jobs: it begins the file name of each picture, and phone() compares it with
// "ipad" to choose the model.
struct Device {
    const char* name;
    bool android;
    int pixelWidth, pixelHeight;
};
constexpr Device devices[] = { { "iphone4", false, 640, 960 }, { "android-hdpi", true, 480, 800 }, { "ipad", false, 768, 1024 } };

// Takes a ready-made profile for the platform and overwrites only its pixel size, so everything
// else about the device comes from that profile.
engine::DeviceInfo phone(const Device& device)
{
    auto info = device.android ? kalvo::testing::android() : kalvo::testing::device(engine::PlatformKind::ios, std::string(device.name) == "ipad" ? "iPad" : "iPhone");
    info.pixelWidth = device.pixelWidth;
    info.pixelHeight = device.pixelHeight;
    return info;
}

}

// Nothing compares the pictures with stored ones: the test checks only what screenshot returns, so
// the layout has to be judged by eye.
TEST(DetailsShots, EveryState)
{
    const char* folder = std::getenv("DETAILS_SHOTS");
    if (!folder)
        GTEST_SKIP() << "DETAILS_SHOTS not set";
    for (const Device& device : devices) {
        const bool android = device.android;
        Details app(phone(device), { .realFonts = true });
        // Positions tapped below are in the units of this area, not in device pixels.
        const auto area = contentArea(app.t->device().pixelWidth, app.t->device().pixelHeight);
        app.t->display().setContentSize(area.width, area.height);
        app.context->settings.setStatusBar(!android);
        const std::string prefix = std::string(folder) + "/" + device.name + "-";
        const int64_t T = Details::now;
        // Four programmes back to back, in seconds around T: one is over, one is running (1800 s
        // gone, 900 s left) and two are still to come. The long title and the Polish letters put
        // line fitting and the real fonts to work.
        Value list = Value::array({
            { { "startTime", T - 3600 }, { "endTime", T - 1800 }, { "name", "Śląsk: wiadomości regionu" }, { "subcategory", "Informacje" } },
            { { "startTime", T - 1800 }, { "endTime", T + 900 }, { "name", "Żużel: przegląd tygodnia i bardzo długi tytuł audycji" }, { "subcategory", "Żużel" }, { "episodeNum", "3.112" }, { "description", "Źródła, Ćma, Łódź i Śląsk: najważniejsze wiadomości dnia z kraju i ze świata, pogoda i sport." } },
            { { "startTime", T + 900 }, { "endTime", T + 1200 }, { "name", "Ćma" } },
            { { "startTime", T + 1200 }, { "endTime", T + 3600 }, { "name", "Źródła Ślęży" }, { "subcategory", "Przyroda" }, { "episodeNum", "1.12" } },
        });
        app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(list.dump()));
        app.http().when("channelId=tele5", ScriptedHttp::reply(200, "[]"));
        // Times are milliseconds here, unlike the programme list: T + 1200 is the start of the
        // fourth programme, whose name the reminder carries.
        app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok(Value::array({ { { "id", 3 }, { "name", "Źródła Ślęży" }, { "endTime", (T + 1200) * 1000 } } }).dump()));
        app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("[]"));
        app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
        // The callback ignores the result; the advance after it lets the scripted answers arrive
        // before the popup opens.
        app.api().getAvailableDays([](bool) {});
        app.advance(100);

        // The index counts from one: 2 is the running programme, and 4 further down is the last of
        // the list.
        popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = 2, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::audition };
        app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
        app.advance(1000);
        EXPECT_TRUE(app.screenshot(prefix + "programme.png"));
        app.tap(40, 26 + app.context->settings.statusBarHeight);
        app.advance(1000);
        EXPECT_TRUE(app.screenshot(prefix + "channel.png"));
        // The middle of the fourth row: rows are 51 high and start at 120, so without a status bar
        // this is 120 + 153 + 25 = 298.
        const double row = 120 + app.context->settings.statusBarHeight + 3 * 51 + 25;
        // Held for 600 before the release, to make it a long press and not a tap.
        app.t.down(100, row);
        app.advance(600);
        app.t.up(100, row);
        app.advance(400);
        EXPECT_TRUE(app.screenshot(prefix + "overlay.png"));
        app.tap(20, row);
        app.advance(400);
        // Measured from the right edge, because the width differs between devices.
        app.tap(area.width - 55, 26 + app.context->settings.statusBarHeight);
        app.advance(1000);
        EXPECT_TRUE(app.screenshot(prefix + "pick_day.png"));
        // Two closes, one for the day picker and one for the details under it, each given time to
        // finish before the popup is opened again.
        app.director().firePopup(hook::closeScene);
        app.advance(1000);
        app.director().firePopup(hook::closeScene);
        app.advance(1000);
        info.index = 4;
        app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
        app.advance(1000);
        EXPECT_TRUE(app.screenshot(prefix + "programme-coming.png"));
        app.director().firePopup(hook::closeScene);
        app.advance(1000);

        app.http().when("kalvoPadAppsSettings", ScriptedHttp::ok(R"({
            "categories_list": [ {"id":"filmy","name":"Filmy","isActive":true} ],
            "categories_sets": { "all": ["wideo","galeria","radio"] },
            "apps": { "wideo": {"Id":"pl.kalvo.wideo","Name":"Wideo","GridImg_url":"http://c/g.png","ListImg_url":"http://c/l.png"},
                      "galeria": {"Id":"pl.kalvo.galeria","Name":"Galeria","GridImg_url":"http://c/g.png","ListImg_url":"http://c/l.png"},
                      "radio": {"Id":"pl.kalvo.radio","Name":"Radio","GridImg_url":"http://c/g.png","ListImg_url":"http://c/l.png"} } })"));
        // These ids match the "Id" values of the table above, not its keys such as "wideo".
        app.http().when("/Applications/State/get", ScriptedHttp::ok(R"([{"id":"pl.kalvo.wideo"},{"id":"pl.kalvo.galeria"},{"id":"pl.kalvo.radio"}])"));
        app.http().when("http://c/", ScriptedHttp::reply(404, ""));
        app.api().getAppsData([](std::string_view) {});
        app.advance(100);
        // Image downloads get a 404, so this file, named after the app's id, gives one app a grid
        // picture while the others go without. It must be in place before the grid opens, and
        // copy_file throws if the target already exists.
        std::filesystem::copy_file(std::filesystem::path(KALVO_ASSETS) / "art/menu/app-grid.png", app.engine().files().path("pl.kalvo.wideo_grid.png", engine::BaseDir::temporary));
        app.director().changeScene({ .moduleName = module::appsGrid });
        app.advance(600);
        EXPECT_TRUE(app.screenshot(prefix + "apps_grid.png"));
        app.director().changeScene({ .moduleName = module::appsList });
        app.advance(600);
        EXPECT_TRUE(app.screenshot(prefix + "apps_list.png"));
    }
}
