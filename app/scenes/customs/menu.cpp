#include "app/scenes/customs/menu.h"

#include "app/AppContext.h"
#include "app/libs/api/api.h"
#include "app/scenes/customs/subMenu_programs.h"
#include "engine/Engine.h"

#include <array>

namespace kalvo::customs {

using namespace engine;

namespace {

// What a screen tag stands for: its sub-menu, its screen, its menu button and the other view
// of the same data.
struct ScreenTag {
    const char* tag;
    const char* subMenuName;
    const char* sceneName;
    const char* menuButtonName;
    const char* toggleScreenTag; // null: none
};

constexpr std::array screenTags {
    ScreenTag { screenTag::remote, module::subMenuRemote, module::remote, "remote", nullptr },
    ScreenTag { screenTag::epgGrid, module::subMenuPrograms, module::epg, "epg", screenTag::epgList },
    ScreenTag { screenTag::epgList, module::subMenuPrograms, module::list, "epg", screenTag::epgGrid },
    ScreenTag { screenTag::programsGrid, module::subMenuPrograms, module::grid, "list", screenTag::programsList },
    ScreenTag { screenTag::programsList, module::subMenuPrograms, module::list, "list", screenTag::programsGrid },
    ScreenTag { screenTag::appsGrid, module::subMenuPrograms, module::appsGrid, "apps", screenTag::appsList },
    ScreenTag { screenTag::appsList, module::subMenuPrograms, module::appsList, "apps", screenTag::appsGrid },
};

const ScreenTag* findTag(std::string_view tag)
{
    for (const ScreenTag& entry : screenTags) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

// The five buttons, left to right; the options button opens a popup instead of a tag.
struct MenuButton {
    const char* name;
    double offset; // from the content centre
    const char* tag;
    std::optional<int> whatDay;
    bool visibleAtStart;
};

constexpr std::array menuButtons {
    MenuButton { "remote", -130, screenTag::remote, std::nullopt, true },
    MenuButton { "epg", -60, screenTag::epgGrid, 0, false },
    MenuButton { "list", 10, screenTag::programsGrid, 0, false },
    MenuButton { "apps", 80, screenTag::appsGrid, std::nullopt, false },
    MenuButton { "options", 140, nullptr, std::nullopt, true },
};
constexpr size_t epgButton = 1, listButton = 2, appsButton = 3;

constexpr double barBackgroundHeight = 96;
constexpr double buttonsBelowTop = 24;
constexpr double arrowBottomBelowTop = 50;
constexpr double arrowMoveMs = 200;
constexpr double fadeDelayMs = 200;
constexpr double fadeMs = 300;

class Menu final : public View {
public:
    explicit Menu(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        const double middle = display.centerX();
        const double top = context.settings.statusBarHeight;
        if (top != 0) {
            auto& statusBar = display.newImageRect(*this, "art/statusBarBg.jpg", 400, top);
            statusBar.x = middle;
            statusBar.y = top / 2;
        }
        auto& background = display.newImageRect(*this, "art/menu/topMenuBg.png", 400, barBackgroundHeight);
        background.x = middle;
        background.y = top + barBackgroundHeight / 2;
        // Nothing behind the bar reacts to a finger on it.
        background.touchListener = [](TouchEvent&) { return true; };
        background.tapListener = [](TapEvent&) { return true; };

        for (size_t i = 0; i < menuButtons.size(); ++i) {
            const MenuButton& entry = menuButtons[i];
            auto& button = context.sprites.newSprite(*this, "menuSheet", "menuSequence", std::string(entry.name) + "_0");
            button.xScale = button.yScale = 0.5;
            button.x = middle + entry.offset;
            button.y = top + buttonsBelowTop;
            button.alpha = entry.visibleAtStart ? 1 : 0;
            button.name = entry.name;
            m_buttons[i].sprite = &button;
        }
        m_arrow = &display.newImageRect(*this, "art/menu/top-menu-arrow.png", 18, 7);
        m_arrow->x = middle + menuButtons[0].offset;
        m_arrow->y = top + arrowBottomBelowTop - 7 / 2.0;

        on(hook::autoStart, [this] { start(); });
        on(hook::autoClean, [] {});
        on(menuOperation::screenManager, [this](const Value& params) {
            if (auto tag = member<std::string>(params, "typeName"))
                screenManager(*tag, member<int>(params, "whatDay"));
        });
        on(menuOperation::changeSubScreen, [this](const Value& params) {
            if (auto tag = member<std::string>(params, "typeName"))
                changeSubScreen(*tag, member<int>(params, "whatDay"));
        });
        on(menuOperation::resetDownloadData, [this](const Value& force) { resetDownloadData(force.is_boolean() && force.get<bool>()); });
    }

private:
    struct Button {
        Sprite* sprite = nullptr;
        TransitionHandle fade;
    };

    void start()
    {
        for (size_t i = 0; i < menuButtons.size(); ++i)
            m_buttons[i].sprite->touchListener = [this, i](TouchEvent& event) { return onButton(i, event); };
        screenManager(screenTag::remote, std::nullopt);
        startDownloads(false);
    }

    bool onButton(size_t index, TouchEvent& event)
    {
        Stage& stage = context.engine.stage();
        Sprite& sprite = *m_buttons[index].sprite;
        if (event.phase == TouchPhase::began) {
            stage.setFocus(&sprite, event.id);
            return true;
        }
        if (stage.focus(event.id) != &sprite)
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        stage.setFocus(nullptr, event.id);
        const MenuButton& entry = menuButtons[index];
        if (entry.tag)
            screenManager(entry.tag, entry.whatDay);
        else
            openOptions();
        return true;
    }

    void openOptions()
    {
        context.director->openPopup({
            .moduleName = module::options,
            // True: the user chose a box from the list.
            .callback = guard([this](const std::optional<Value>& chosen) {
                if (chosen && chosen->is_boolean() && chosen->get<bool>())
                    resetDownloadData(false);
            }),
            .nativeEffect = true,
        });
    }

    void screenManager(std::string_view tag, std::optional<int> whatDay)
    {
        const ScreenTag* entry = findTag(tag);
        if (!entry) {
            context.print({ "Menu: unknown screen tag", tag });
            return;
        }
        for (size_t i = 0; i < menuButtons.size(); ++i) {
            const bool selected = std::string_view(menuButtons[i].name) == entry->menuButtonName;
            Sprite& sprite = *m_buttons[i].sprite;
            sprite.setSequence(std::string(menuButtons[i].name) + (selected ? "_1" : "_0"));
            if (selected) {
                m_arrowMove.cancel();
                m_arrowMove = animate(*m_arrow, { .x = sprite.x, .time = arrowMoveMs });
            }
        }
        changeSubScreen(tag, whatDay);
    }

    void changeSubScreen(std::string_view tag, std::optional<int> whatDay)
    {
        const ScreenTag* entry = findTag(tag);
        if (!entry) {
            context.print({ "Menu: unknown screen tag", tag });
            return;
        }
        auto& director = *context.director;
        const bool remote = entry->tag == std::string_view(screenTag::remote);
        const Value subMenuParams = remote ? Value { { "sceneName", entry->sceneName } }
                                           : SubMenuProgramsParams { entry->sceneName, entry->toggleScreenTag }.toValue();
        director.buildCustom({ .moduleName = entry->subMenuName, .customId = customId::subMenu, .params = subMenuParams });
        if (remote) {
            director.changeScene({ .moduleName = module::remote, .params = { { "scene", "multi" } } });
            return;
        }
        Value params = Value::object();
        if (whatDay)
            params["whatDay"] = *whatDay;
        director.changeScene({ .moduleName = entry->sceneName, .params = params });
    }

    void resetDownloadData(bool force)
    {
        Api* api = context.api.get();
        if (!api)
            return;
        // Asked every time, so that a forced reset consumes the flag too.
        const bool changed = api->helper().stbChanged();
        if (!changed && !force)
            return;
        for (size_t index : { epgButton, listButton, appsButton }) {
            m_buttons[index].fade.cancel();
            m_buttons[index].sprite->alpha = 0;
        }
        screenManager(screenTag::remote, std::nullopt);
        api->helper().setNextDay();
        api->appDataReset();
        startDownloads(true);
    }

    // The days first; then the channel list and the apps data side by side, whatever the days'
    // answer. After a reset the guide buttons come back as soon as the days have answered.
    void startDownloads(bool showGuideOnDays)
    {
        Api* api = context.api.get();
        if (!api)
            return;
        keep(api->getAvailableDays([this, api, showGuideOnDays](bool) {
            keep(api->getChannelsList([this](std::string_view answer) { channelsArrived(answer); }));
            keep(api->getAppsData([this](std::string_view answer) {
                if (answer == outcome::success)
                    fade(appsButton, 1);
            }));
            if (showGuideOnDays)
                showGuideButtons(true);
        }));
    }

    void channelsArrived(std::string_view answer)
    {
        if (answer != outcome::success) {
            showGuideButtons(false);
            return;
        }
        if (Api* api = context.api.get())
            api->getChannelData({}, 0);
        showGuideButtons(true);
    }

    void showGuideButtons(bool shown)
    {
        fade(epgButton, shown ? 1 : 0);
        fade(listButton, shown ? 1 : 0);
    }

    void fade(size_t index, double alpha)
    {
        Button& button = m_buttons[index];
        button.fade.cancel();
        button.fade = animate(*button.sprite, { .alpha = alpha, .time = fadeMs, .delay = fadeDelayMs });
    }

    std::array<Button, menuButtons.size()> m_buttons;
    Image* m_arrow = nullptr;
    TransitionHandle m_arrowMove;
};

}

double menuBottom(const AppContext& context)
{
    return context.settings.statusBarHeight + barBackgroundHeight;
}

std::unique_ptr<View> newMenu(AppContext& context, const Value&)
{
    return std::make_unique<Menu>(context);
}

}
