#include "app/scenes/customs/menu.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/scenes/customs/subMenu_programs.h"
#include "engine/Engine.h"

#include <array>

namespace kalvo::customs {

using namespace engine;

namespace {

// When a button of the bar shows: always, or once the data of its screens has arrived.
enum class Shown { always,
    withGuide,
    withApps };

// A button of the bar, named after the menu button its rows mark.
struct MenuButton {
    double offset;              // from the content centre
    std::optional<int> whatDay; // the day its screen opens on
    Shown shown;
};

// The menu's one table: a row per screen tag (its sub-menu, its screen, the menu button marked
// while it shows, the tag of the other view of the same data), the rows with a button of their
// own giving the bar's buttons left to right. A new screen of the menu is one row here.
struct Entry {
    const char* tag; // null: the options button, which opens the options popup
    const char* subMenuName;
    const char* sceneName;
    const char* menuButtonName;
    const char* toggleScreenTag;      // null: no other view
    std::optional<MenuButton> button; // a button of its own on the bar
};

constexpr std::array entries {
    Entry { screenTag::remote, module::subMenuRemote, module::remote, "remote", nullptr, MenuButton { -130, std::nullopt, Shown::always } },
    Entry { screenTag::epgGrid, module::subMenuPrograms, module::epg, "epg", screenTag::epgList, MenuButton { -60, 0, Shown::withGuide } },
    Entry { screenTag::epgList, module::subMenuPrograms, module::list, "epg", screenTag::epgGrid, std::nullopt },
    Entry { screenTag::programsGrid, module::subMenuPrograms, module::grid, "list", screenTag::programsList, MenuButton { 10, 0, Shown::withGuide } },
    Entry { screenTag::programsList, module::subMenuPrograms, module::list, "list", screenTag::programsGrid, std::nullopt },
    Entry { screenTag::appsGrid, module::subMenuPrograms, module::appsGrid, "apps", screenTag::appsList, MenuButton { 80, std::nullopt, Shown::withApps } },
    Entry { screenTag::appsList, module::subMenuPrograms, module::appsList, "apps", screenTag::appsGrid, std::nullopt },
    Entry { nullptr, nullptr, nullptr, "options", nullptr, MenuButton { 140, std::nullopt, Shown::always } },
};

const Entry* findTag(std::string_view tag)
{
    for (const Entry& entry : entries) {
        if (entry.tag && entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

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

        for (const Entry& entry : entries) {
            if (!entry.button)
                continue;
            auto& button = context.sprites.newSprite(*this, "menuSheet", "menuSequence", std::string(entry.menuButtonName) + "_0");
            button.xScale = button.yScale = 0.5;
            button.x = middle + entry.button->offset;
            button.y = top + buttonsBelowTop;
            button.alpha = entry.button->shown == Shown::always ? 1 : 0;
            button.name = entry.menuButtonName;
            m_buttons.push_back({ &entry, &button });
        }
        m_arrow = &display.newImageRect(*this, "art/menu/top-menu-arrow.png", 18, 7);
        m_arrow->x = m_buttons.front().sprite->x;
        m_arrow->y = top + arrowBottomBelowTop - 7 / 2.0;

        on(hook::autoStart, [this] { start(); });
        on(menuOperation::screenManager, [this](const ScreenChoice& choice) {
            if (choice.typeName)
                screenManager(*choice.typeName, choice.whatDay);
        });
        on(menuOperation::changeSubScreen, [this](const ScreenChoice& choice) {
            if (choice.typeName)
                changeSubScreen(*choice.typeName, choice.whatDay);
        });
        on(menuOperation::resetDownloadData, [this](bool force) { resetDownloadData(force); });
    }

private:
    struct Button {
        const Entry* entry;
        Sprite* sprite;
        Restartable<TransitionHandle> fade;
    };

    void start()
    {
        for (Button& button : m_buttons)
            button.sprite->touchListener = [this, &button](TouchEvent& event) { return onButton(button, event); };
        screenManager(screenTag::remote, std::nullopt);
        startDownloads(false);
    }

    bool onButton(const Button& button, TouchEvent& event)
    {
        Stage& stage = context.engine.stage();
        Sprite& sprite = *button.sprite;
        if (event.phase == TouchPhase::began) {
            stage.setFocus(&sprite, event.id);
            return true;
        }
        if (stage.focus(event.id) != &sprite)
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        stage.setFocus(nullptr, event.id);
        if (button.entry->tag)
            screenManager(button.entry->tag, button.entry->button->whatDay);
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
        const Entry* entry = findTag(tag);
        if (!entry) {
            context.print({ "Menu: unknown screen tag", tag });
            return;
        }
        for (const Button& button : m_buttons) {
            const bool selected = std::string_view(button.entry->menuButtonName) == entry->menuButtonName;
            Sprites::show(*button.sprite, std::string(button.entry->menuButtonName) + (selected ? "_1" : "_0"));
            if (selected)
                m_arrowMove = animate(*m_arrow, { .x = button.sprite->x, .time = arrowMoveMs });
        }
        changeSubScreen(tag, whatDay);
    }

    void changeSubScreen(std::string_view tag, std::optional<int> whatDay)
    {
        const Entry* entry = findTag(tag);
        if (!entry) {
            context.print({ "Menu: unknown screen tag", tag });
            return;
        }
        auto& director = *context.director;
        const bool remote = entry->tag == std::string_view(screenTag::remote);
        // A data view without another view of its data gets a sub-menu without the toggle.
        const Value subMenuParams = remote ? Value { { "sceneName", entry->sceneName } }
                                           : SubMenuProgramsParams { .sceneName = entry->sceneName, .toggleScreenTag = entry->toggleScreenTag ? entry->toggleScreenTag : "" }.toValue();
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
        for (Button& button : m_buttons) {
            if (button.entry->button->shown != Shown::always) {
                button.fade.cancel();
                button.sprite->alpha = 0;
            }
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
                    fade(Shown::withApps, 1);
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

    void showGuideButtons(bool shown) { fade(Shown::withGuide, shown ? 1 : 0); }

    // Fades the buttons shown with that data.
    void fade(Shown with, double alpha)
    {
        for (Button& button : m_buttons) {
            if (button.entry->button->shown == with)
                button.fade = animate(*button.sprite, { .alpha = alpha, .time = fadeMs, .delay = fadeDelayMs });
        }
    }

    std::vector<Button> m_buttons;
    Image* m_arrow = nullptr;
    Restartable<TransitionHandle> m_arrowMove;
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
