#include "Fixture.h"

#include "app/scenes/apps.h"
#include "app/scenes/customs/menu.h"
#include "support/HostilePictures.h"

#include <filesystem>
#include <fstream>

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

// Shared set-up: three apps known to the document and reported by the box, with the category
// "filmy" holding two of them. The steps in the constructor depend on their order, and a test
// starts with no screen shown yet.
struct AppsTest : ::testing::Test {
    Details app;
    std::vector<Value> menuCalls;

    AppsTest()
    {
        // The three apps differ in their picture ids on purpose: wideo has one for the grid and
        // one for the list, galeria has neither, radio has the grid's alone. That covers both the
        // file name made from an id and the one made from the app's Id.
        app.http().when("kalvoPadAppsSettings", ScriptedHttp::ok(R"({
            "categories_list": [ {"id":"filmy","name":"Filmy","isActive":true} ],
            "categories_sets": { "all": ["wideo","galeria","radio"], "filmy": ["wideo","galeria"] },
            "apps": {
              "wideo": {"Id":"pl.kalvo.wideo","Name":"Wideo","GridImgId":"wideo7","ListImgId":"wideo7l","GridImg_url":"http://c/img/grid/wideo.png","ListImg_url":"http://c/img/list/wideo.png"},
              "galeria": {"Id":"pl.kalvo.galeria","Name":"Galeria","GridImg_url":"http://c/img/grid/galeria.png","ListImg_url":"http://c/img/list/galeria.png"},
              "radio": {"Id":"pl.kalvo.radio","Name":"Radio","GridImgId":"radio1","GridImg_url":"http://c/img/grid/radio.png","ListImg_url":"http://c/img/list/radio.png"} } })"));
        app.http().when("/Applications/State/get", ScriptedHttp::ok(R"([{"id":"pl.kalvo.wideo"},{"id":"pl.kalvo.galeria"},{"id":"pl.kalvo.radio"}])"));
        app.http().when("/Applications/Lifecycle/open", ScriptedHttp::ok(""));
        app.api().getAppsData([](std::string_view) {});
        // Lets the answers to getAppsData arrive, so that the first screen already finds the apps.
        app.advance(100);
        // The menu, as far as the apps screens call it.
        app.director().registry().customs[module::menu] = [this](AppContext& context, const Value&) {
            auto view = std::make_unique<View>(context);
            view->on(customs::menuOperation::screenManager, [this](const Value& p) { menuCalls.push_back({ { "screenManager", p } }); });
            view->on(customs::menuOperation::changeSubScreen, [this](const Value& p) { menuCalls.push_back({ { "changeSubScreen", p } }); });
            return view;
        };
        // Has to come after the registration above, which supplies the view that gets built here.
        app.director().buildCustom({ .moduleName = module::menu, .customId = customId::menu, .group = app.screens });
        app.director().registry().screens["elsewhere"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
    }

    std::filesystem::path temp(const std::string& name) { return app.engine().files().path(name, engine::BaseDir::temporary); }
    // Puts a real picture under the given name, as if downloaded earlier. Without
    // overwrite_existing the copy would throw when a former run left the file behind.
    void cache(const std::string& name)
    {
        std::filesystem::copy_file(std::filesystem::path(KALVO_ASSETS) / "art/popupBg.png", temp(name), std::filesystem::copy_options::overwrite_existing);
    }
    void show(const char* screen, const char* category = nullptr)
    {
        // Without a category the parameters are a null value, and the screens then take the set
        // "all".
        Value params = category ? Value { { "categoryId", category } } : Value();
        app.director().changeScene({ .moduleName = screen, .params = params });
        app.advance(400);
    }
};

}

TEST_F(AppsTest, CachedPicturesNeedNoDownloadAndMissingOnesAreCachedUnderTheirNames)
{
    // The name is GridImgId "wideo7" followed by "_grid.png".
    cache("wideo7_grid.png");
    app.http().when("/img/", ScriptedHttp::ok("picture"));
    show(module::appsGrid, "filmy");
    EXPECT_TRUE(app.logged("category show: "));
    EXPECT_EQ(app.sentCount("/img/grid/wideo.png"), 0u);
    // Without a picture id the app's Id names the file.
    EXPECT_EQ(app.sentCount("/img/grid/galeria.png"), 1u);
    EXPECT_TRUE(std::filesystem::exists(temp("pl.kalvo.galeria_grid.png")));
    EXPECT_EQ(app.sentCount("/img/grid/radio.png"), 0u); // not in the category

    // The list has names of its own; "all" without a category.
    show(module::appsList);
    // The grid's cached file does not help here: the list looks for "wideo7l_list.png", so the
    // picture is fetched once.
    EXPECT_EQ(app.sentCount("/img/list/wideo.png"), 1u);
    EXPECT_TRUE(std::filesystem::exists(temp("wideo7l_list.png")));
    EXPECT_TRUE(std::filesystem::exists(temp("pl.kalvo.galeria_list.png")));
    EXPECT_EQ(app.sentCount("/img/list/radio.png"), 1u);
    EXPECT_TRUE(std::filesystem::exists(temp("pl.kalvo.radio_list.png"))); // no ListImgId

    // Again: every picture is cached now.
    show(module::appsGrid);
    // Counts cover the whole test: galeria stays at the one download of the first grid, while
    // radio, left out by "filmy", is fetched now for the first time.
    EXPECT_EQ(app.sentCount("/img/grid/wideo.png"), 0u);
    EXPECT_EQ(app.sentCount("/img/grid/galeria.png"), 1u);
    EXPECT_EQ(app.sentCount("/img/grid/radio.png"), 1u);
    // An id from the document becomes part of a file name, so it must not bring a path separator
    // along.
    EXPECT_EQ(scenes::appPictureFile("../x", "_grid.png").find('/'), std::string::npos);
}

TEST_F(AppsTest, APictureThatIsNoPictureShowsTheNameAsAFailedOneDoes)
{
    // Galeria's cached file is a 70-byte BMP declaring 40000 x 40000 pixels, Wideo downloads an
    // SVG named .png; Radio is not in the category.
    std::ofstream(temp("pl.kalvo.galeria_grid.png"), std::ios::binary) << testsupport::bmpDeclaring(40000, 40000);
    app.http().when("/img/grid/wideo.png", ScriptedHttp::ok(testsupport::svgPicture(4000, 4000)));
    show(module::appsGrid, "filmy");
    EXPECT_TRUE(app.shows("Galeria"));
    EXPECT_TRUE(app.shows("Wideo"));
    // The names alone do not prove enough: an image object with a missing picture could still lie
    // on the stage beside them.
    std::vector<engine::Image*> missing;
    Details::collect<engine::Image>(app.t->stage(), missing, [](engine::Image& image) { return image.picture().missing(); });
    EXPECT_TRUE(missing.empty());
}

TEST_F(AppsTest, AFailedPictureShowsTheNameAndATouchStartsTheApp)
{
    app.http().when("/img/", ScriptedHttp::reply(404, ""));
    show(module::appsGrid, "filmy");
    EXPECT_TRUE(app.shows("Galeria"));
    EXPECT_TRUE(app.logged("error photo"));

    std::vector<engine::Text*> names;
    Details::collect<engine::Text>(app.t->stage(), names, [](engine::Text& t) { return t.text() == "Galeria"; });
    ASSERT_EQ(names.size(), 1u);
    // The flash dims the whole tile, which is the group the name text lies in.
    engine::Group* tile = names.front()->parent();
    app.tapOn(*names.front());
    EXPECT_EQ(app.sentCount("/Applications/Lifecycle/open?appId=pl.kalvo.galeria"), 1u);
    // 0.5 over 100 ms, 100 ms still, back over 100 ms: mid-way, just before each end.
    app.advance(50);
    // Summed up after the tap, the checks stand at 50, 95, 195, 255 and 355 ms: going down, almost
    // down, in the still phase, coming back, and past the end at 300 ms.
    EXPECT_GT(tile->alpha, 0.55);
    EXPECT_LT(tile->alpha, 0.95);
    app.advance(45);
    EXPECT_LT(tile->alpha, 0.56);
    app.advance(100);
    EXPECT_EQ(tile->alpha, 0.5);
    app.advance(60);
    EXPECT_GT(tile->alpha, 0.55);
    EXPECT_LT(tile->alpha, 0.95);
    // The request left with the touch, but the menu is not called before the flash has ended.
    EXPECT_TRUE(menuCalls.empty());
    app.advance(100);
    ASSERT_EQ(menuCalls.size(), 1u);
    EXPECT_EQ(menuCalls.front(), (Value { { "screenManager", { { "typeName", "remote" } } } }));

    show(module::appsList, "filmy");
    names.clear();
    Details::collect<engine::Text>(app.t->stage(), names, [](engine::Text& t) { return t.text() == "Wideo"; });
    ASSERT_EQ(names.size(), 1u);
    app.tapOn(*names.front());
    app.advance(400);
    ASSERT_EQ(menuCalls.size(), 2u);
    // The list asks for another operation than the grid, changeSubScreen instead of screenManager;
    // the grid's call is still in the vector, hence two.
    EXPECT_EQ(menuCalls.back(), (Value { { "changeSubScreen", { { "typeName", "remote" } } } }));
}

TEST_F(AppsTest, LeavingTheScreenCancelsItsDownloads)
{
    // Requests that never get an answer are still open when the screen changes, so cancelling them
    // can be seen.
    app.http().when("/img/", ScriptedHttp::silence());
    show(module::appsGrid);
    ASSERT_EQ(app.http().sentTo("/img/grid/").size(), 3u);
    app.director().changeScene({ .moduleName = "elsewhere" });
    app.advance(10);
    for (const auto* sent : app.http().sentTo("/img/grid/"))
        EXPECT_TRUE(sent->cancelled);
}

TEST_F(AppsTest, AnOpenTheBoxRefusesOrLeavesUnansweredIsToldAndTheScreenStays)
{
    struct Case {
        ScriptedHttp::Answer answer;
        double toldAfterMs; // the flash's end, or the request's time-out
        const char* told;
    } cases[] = {
        { ScriptedHttp::reply(404, "{\"status\":\"no such app\"}"), 300, "Kalvo Player nie uruchomił aplikacji." },
        { ScriptedHttp::silence(), 30000, "Kalvo Player nie odpowiada." },
    };
    app.http().when("/img/", ScriptedHttp::reply(404, ""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        show(module::appsGrid, "filmy");
        // Set again in each round, because the round before ended with this path answering with
        // success.
        app.http().when("/Applications/Lifecycle/open", c.answer);
        std::vector<engine::Text*> names;
        Details::collect<engine::Text>(app.t->stage(), names, [](engine::Text& t) { return t.text() == "Galeria"; });
        ASSERT_EQ(names.size(), 1u);
        app.tapOn(*names.front());
        // Looks 50 ms before and 50 ms after the expected moment: at 250 and 350 ms for the
        // refusal, at 29950 and 30050 ms for the silence.
        app.advance(c.toldAfterMs - 50);
        EXPECT_TRUE(app.t->native().alerts().empty());
        app.advance(100);
        const auto alerts = app.t->native().alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, c.told);
        EXPECT_TRUE(menuCalls.empty());
        // The alert has to go before the next round, which counts on finding exactly one.
        app.t->native().pressAlertButton(1);
        app.advance(100);
        // Another touch tries again; this time the box starts it.
        app.http().when("/Applications/Lifecycle/open", ScriptedHttp::ok(""));
        // Uses the text found before the failure; the pointer still holds because the screen was
        // not built anew.
        app.tapOn(*names.front());
        app.advance(400);
        EXPECT_EQ(menuCalls.size(), 1u);
        menuCalls.clear();
    }
}
