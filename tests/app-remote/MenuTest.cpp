#include "RemoteApp.h"

#include "app/scenes/customs/menu.h"
#include "app/scenes/customs/subMenu_programs.h"

#include <fstream>
#include <sstream>

using namespace kalvo;
using remotetest::RemoteApp;

namespace {

std::string corpus(const std::string& name)
{
    std::ifstream in(std::string(KALVO_SOURCE_DIR) + "/fuzz/corpus/boxlink/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The menu as the start builds it, over a box whose days all have data; the channel list
// waits for the test to answer it.
struct MenuApp : RemoteApp {
    explicit MenuApp(bool appsAnswer = false)
    {
        http().when("/EPG/Programs/getRange", engine::ScriptedHttp::ok("[]"));
        http().when("/Live/Channels/getList", engine::ScriptedHttp::silence());
        if (appsAnswer) {
            http().when("kalvoPadAppsSettings", engine::ScriptedHttp::ok(corpus("apps.json")));
            http().when("/Applications/State/get", engine::ScriptedHttp::ok(corpus("box-apps.json")));
        } else {
            http().when("kalvoPadAppsSettings", engine::ScriptedHttp::reply(404, ""));
        }
        director().buildCustom({ .moduleName = module::menu, .customId = customId::menu, .group = menus });
        advance(5);
    }
    engine::Sprite& button(const char* name) { return *static_cast<engine::Sprite*>(named(director().customView(customId::menu), name)); }
    double alpha(const char* name) { return button(name).alpha; }
    // Answers the channel list that waits, with channels or with an error.
    void answerChannels(bool success)
    {
        for (auto* sent : http().sentTo("/Live/Channels/getList")) {
            if (!sent->answered && !sent->cancelled)
                http().answer(sent->id, success ? engine::ScriptedHttp::ok(R"([{"id":"tele5","zap":1,"name":"Tele 5"}])") : engine::ScriptedHttp::reply(500, ""));
        }
    }
    void tapButton(const char* name)
    {
        const engine::Point at = centre(button(name));
        tap(at.x, at.y);
    }
};

}

TEST(Menu, StartsOnTheRemoteWithOnlyRemoteAndOptionsShown)
{
    MenuApp app;
    EXPECT_EQ(app.director().currentSceneName(), module::remote);
    EXPECT_NE(app.director().customView(customId::remoteScenes), nullptr);
    EXPECT_EQ(app.button("remote").sequence(), "remote_1");
    for (auto [name, alpha] : { std::pair { "remote", 1.0 }, { "epg", 0.0 }, { "list", 0.0 }, { "apps", 0.0 }, { "options", 1.0 } })
        EXPECT_EQ(app.alpha(name), alpha) << name;

    // A hidden button takes no touch: the bar's background does, and nothing happens.
    app.tapButton("epg");
    app.advance(5);
    EXPECT_EQ(app.director().currentSceneName(), module::remote);
    EXPECT_EQ(app.button("remote").sequence(), "remote_1");
}

TEST(Menu, TheChannelListShowsTheGuideButtonsAfter200MsOverALinear300MsFade)
{
    MenuApp app;
    ASSERT_EQ(app.http().sentTo("/Live/Channels/getList").size(), 1u); // after the day probes
    app.answerChannels(true);
    app.forget();
    app.advance(0);
    EXPECT_EQ(app.alpha("epg"), 0);
    app.advance(190);
    EXPECT_EQ(app.alpha("epg"), 0);
    app.advance(160); // 150 ms into the fade
    EXPECT_NEAR(app.alpha("epg"), 0.5, 0.06);
    EXPECT_NEAR(app.alpha("list"), 0.5, 0.06);
    app.advance(140); // 290 ms into it
    EXPECT_NEAR(app.alpha("epg"), 0.967, 0.06);
    EXPECT_LT(app.alpha("epg"), 1);
    app.advance(30);
    EXPECT_EQ(app.alpha("epg"), 1);
    EXPECT_EQ(app.alpha("apps"), 0); // its data failed
    // Today's programmes of the first channels are asked for.
    EXPECT_EQ(app.http().sentTo("/EPG/Programs/getRange?channelId=tele5").size(), 1u);
}

TEST(Menu, TheAppsDataShowsTheAppsButtonOnItsOwn)
{
    MenuApp app(true);
    app.answerChannels(false);
    app.advance(600);
    EXPECT_EQ(app.alpha("apps"), 1);
    EXPECT_EQ(app.alpha("epg"), 0);
}

TEST(Menu, AResetHidesTheDataButtonsAtOnceAndShowsTheGuideAgainOnceTheDaysAnswer)
{
    MenuApp app(true);
    app.answerChannels(true);
    app.advance(600);
    ASSERT_EQ(app.alpha("apps"), 1);
    app.tapButton("list");
    app.advance(5);
    EXPECT_EQ(app.button("list").sequence(), "list_1");
    EXPECT_EQ(app.director().currentSceneName(), module::grid);

    // Not forced and the same box: nothing.
    customs::resetDownloadData(app.director(), false);
    EXPECT_EQ(app.alpha("epg"), 1);
    EXPECT_EQ(app.button("list").sequence(), "list_1");

    app.context->api->setStbId("10.0.0.6");
    app.http().clearRules();
    app.http().when("/EPG/Programs/getRange", engine::ScriptedHttp::ok("[]", 10));
    app.http().when("/Live/Channels/getList", engine::ScriptedHttp::reply(500, "", 1000));
    app.http().when("kalvoPadAppsSettings", engine::ScriptedHttp::reply(404, ""));
    customs::resetDownloadData(app.director(), false);
    for (auto name : { "epg", "list", "apps" })
        EXPECT_EQ(app.alpha(name), 0) << name;
    EXPECT_EQ(app.button("remote").sequence(), "remote_1");
    EXPECT_EQ(app.button("list").sequence(), "list_0");
    app.advance(5);
    EXPECT_EQ(app.director().currentSceneName(), module::remote);
    EXPECT_FALSE(app.context->api->helper().stbChanged()); // consumed

    app.advance(140 + 200 + 300); // the days have answered (14 x 10 ms): the guide is back
    EXPECT_EQ(app.alpha("epg"), 1);
    EXPECT_EQ(app.alpha("apps"), 0);
    app.advance(1000); // the channel list failed: hidden again
    EXPECT_EQ(app.alpha("epg"), 0);

    // Forced, with the flag clear: a reset all the same.
    app.tapButton("options");
    app.forget();
    customs::resetDownloadData(app.director(), true);
    EXPECT_FALSE(app.http().sentTo("/EPG/Programs/getRange").empty());
}

TEST(Menu, EachButtonOpensItsTagsSubMenuAndScreen)
{
    MenuApp app;
    app.answerChannels(true);
    app.advance(600);

    app.tapButton("epg");
    app.advance(5);
    EXPECT_EQ(app.director().currentSceneName(), module::epg);
    EXPECT_EQ(app.button("epg").sequence(), "epg_1");
    EXPECT_EQ(app.button("remote").sequence(), "remote_0");
    // The timeline's sub-menu: the toggle to the list and the day button.
    auto* subMenu = app.subMenu();
    ASSERT_NE(subMenu, nullptr);
    bool toList = false, dayButton = false;
    for (auto& child : subMenu->children()) {
        if (auto* image = dynamic_cast<engine::Image*>(child.get())) {
            toList |= image->picture().source().ends_with("art/menu/app-list.png");
            dayButton |= image->picture().source().ends_with("art/menu/day-dropdown-active.png");
        }
    }
    EXPECT_TRUE(toList);
    EXPECT_TRUE(dayButton);

    // Its toggle leads to the channel list on today, the menu button staying.
    customs::changeSubScreen(app.director(), customs::screenTag::epgList);
    app.advance(5);
    EXPECT_EQ(app.director().currentSceneName(), module::list);
    EXPECT_EQ(app.button("epg").sequence(), "epg_1");

    app.tapButton("remote");
    app.advance(5);
    EXPECT_EQ(app.director().currentSceneName(), module::remote);
    EXPECT_NE(RemoteApp::named(app.pad(), "left"), nullptr);

    app.tapButton("options");
    EXPECT_EQ(app.director().popupCount(), 1);
}

// A data view without another view of its data (a menu row without a toggle tag) gets its
// sub-menu without the toggle, rather than a toggle that leads nowhere.
TEST(Menu, ASubMenuForAViewWithoutAnotherViewHasNoToggle)
{
    MenuApp app;
    for (const char* toggle : { "programs_list", "" }) {
        SCOPED_TRACE(toggle);
        app.director().buildCustom({ .moduleName = module::subMenuPrograms, .customId = customId::subMenu, .params = customs::SubMenuProgramsParams { .sceneName = module::grid, .toggleScreenTag = toggle }.toValue() });
        app.advance(5);
        bool toggleShown = false;
        for (auto& child : app.subMenu()->children()) {
            if (auto* image = dynamic_cast<engine::Image*>(child.get()))
                toggleShown |= image->picture().source().ends_with("art/menu/app-list.png");
        }
        EXPECT_EQ(toggleShown, *toggle != '\0');
    }
}
