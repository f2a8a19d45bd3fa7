/*
 * Puts together a sub-menu that depends on the screen it serves, and turns its touches into scene
 * changes, popups or steps through the programme list. The constructor chooses the controls and
 * collects them in m_controls; on autoStart listen() gives them all one touch handler, which runs
 * the action stored with each. The chosen day is shared state: the picker and the updateDay
 * operation set it, and the step buttons and tabs pass it on with their direction.
 */
#include "app/scenes/customs/subMenu_programs.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/customs/menu.h"
#include "app/scenes/list.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/pick_category.h"
#include "app/scenes/popups/pick_day.h"
#include "engine/Engine.h"

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double topOffset = 70;
constexpr double toggleLeftOfMiddle = 120;
constexpr double pickerRightInset = 55;   // the day and category buttons' centres: on the right edge
constexpr double dayLabelRightInset = 28; // from the day button's right edge
constexpr double stepButtonOffset = 30;
constexpr double tabOffset = 40;
constexpr double inactiveTab = 0.5;
// "left" and "right", the channel list's words for earlier and later.
constexpr const char* earlier = scenes::listDirection::previous;
constexpr const char* later = scenes::listDirection::next;
constexpr double pickDayTop = 90;

// Chooses the toggle's picture, which shows the view it leads to: these scenes get the list
// picture, others the grid picture.
bool leadsToList(const std::string& sceneName)
{
    return sceneName == module::epg || sceneName == module::grid || sceneName == module::appsGrid;
}

class SubMenuPrograms final : public View {
public:
    SubMenuPrograms(AppContext& context, const Value& params)
        : View(context)
        , m_params(SubMenuProgramsParams::fromValue(params))
    {
        auto& display = context.engine.display();
        m_y = topOffset + context.settings.statusBarHeight;
        const double middle = display.centerX();
        const std::string& scene = m_params.sceneName;

        if (!m_params.toggleScreenTag.empty()) {
            auto& toggle = display.newImageRect(*this, std::string("art/menu/") + (leadsToList(scene) ? "app-list" : "app-grid") + ".png", 60, 30);
            toggle.x = middle - toggleLeftOfMiddle;
            toggle.y = m_y;
            m_controls.push_back({ &toggle, [this] { toggleView(); }, true });
        }

        // The list scene appears twice, and the tag of the other view tells the cases apart: with
        // epgGrid it gets step buttons and a day, otherwise the two tabs. This test must come
        // first, as the next one matches any list scene.
        if (scene == module::list && m_params.toggleScreenTag == screenTag::epgGrid) {
            addStepButtons();
            addDayButton();
        } else if (scene == module::list) {
            addTabs();
        } else if (scene == module::epg) {
            addDayButton();
        } else if (scene == module::appsGrid || scene == module::appsList) {
            addCategoryButton();
        }

        on(hook::autoStart, [this] { listen(); });
        on(subMenuProgramsOperation::updateDay, [this](const PickedDayEntry& entry) { updateDay(entry); });
    }

private:
    // A touchable object with its action. The object may be an undrawn area, as for the tabs,
    // whose text is kept apart in m_tabs.
    struct Control {
        DisplayObject* object;
        std::function<void()> act;
        bool onBegin = false; // the toggle acts when the touch begins, the rest when it ends
    };

    void addDayButton()
    {
        auto& display = context.engine.display();
        auto& button = display.newImageRect(*this, "art/menu/day-dropdown-active.png", 110, 30);
        button.x = display.contentWidth() - pickerRightInset;
        button.y = m_y;
        // The button is 110 wide, so 55 is its right edge. At a content width of 320 its centre is
        // 265 and the right-aligned label ends at 292. The day_1 text stands until updateDay()
        // brings another label.
        m_dayLabel = &newText(context, this, std::string(context.strings["day_1"]), button.x + 55 - dayLabelRightInset, m_y, context.css["audition_topMenu"], "right");
        m_controls.push_back({ &button, [this] { pickDay(); } });
    }

    void addCategoryButton()
    {
        auto& display = context.engine.display();
        auto& button = display.newImageRect(*this, "art/menu/btn_pickCategory.png", 110, 30);
        button.x = display.contentWidth() - pickerRightInset;
        button.y = m_y;
        m_controls.push_back({ &button, [this] { pickCategory(); } });
    }

    void addStepButtons()
    {
        auto& display = context.engine.display();
        // Both pictures are borrowed from the volume keys; the minus side steps earlier and the
        // plus side later.
        for (auto [picture, offset, direction] : { std::tuple { "art/remote/volume-down.png", -stepButtonOffset, earlier }, { "art/remote/volume-up.png", stepButtonOffset, later } }) {
            auto& button = display.newImageRect(*this, picture, 35, 35);
            button.x = display.centerX() + offset;
            button.y = m_y;
            m_controls.push_back({ &button, [this, direction = std::string(direction)] { step(direction); } });
        }
    }

    void addTabs()
    {
        auto& display = context.engine.display();
        const TextStyle style = context.css["audition_topMenu"];
        for (auto [key, offset, direction] : { std::tuple { "time_now", -tabOffset, earlier }, { "time_next", tabOffset, later } }) {
            const double x = display.centerX() + offset;
            auto& text = newText(context, this, std::string(context.strings[key]), x, m_y, style);
            auto& area = display.newRect(*this, x, m_y, 60, 35);
            // The text itself gets no listener; this undrawn area, 60 by 35, takes the touches for
            // it.
            area.isVisible = false;
            area.isHitTestable = true;
            m_tabs.push_back({ &text, direction });
            // The action keeps an index and not a pointer, because m_tabs may move its elements
            // when the second tab is added.
            const size_t index = m_tabs.size() - 1;
            m_controls.push_back({ &area, [this, index] { releaseTab(index); } });
        }
        // The later tab starts bright and the earlier one dimmed. releaseTab() relies on there
        // being exactly two.
        m_activeTab = 1;
        m_tabs[0].text->alpha = inactiveTab;
    }

    void listen()
    {
        for (auto& control : m_controls) {
            // The handler refers to the control inside m_controls, so that vector must be complete
            // before listen() runs and must not grow afterwards.
            control.object->touchListener = [this, &control](TouchEvent& event) {
                Stage& stage = context.engine.stage();
                if (event.phase == TouchPhase::began) {
                    // Acts without taking the focus, so the rest of this touch fails the focus
                    // check below and can't act a second time.
                    if (control.onBegin) {
                        control.act();
                        return true;
                    }
                    stage.setFocus(control.object, event.id);
                    return true;
                }
                if (stage.focus(event.id) != control.object)
                    return false;
                if (event.phase == TouchPhase::ended || event.phase == TouchPhase::cancelled) {
                    // The focus is given back before the action, which may open a popup or change
                    // the scene.
                    stage.setFocus(nullptr, event.id);
                    control.act();
                }
                return true;
            };
        }
    }

    void toggleView() { changeSubScreen(*context.director, m_params.toggleScreenTag); }

    void pickDay()
    {
        context.director->openPopup({
            .moduleName = module::pickDay,
            .params = popups::pickDayParams({ .yPos = pickDayTop, .whatDay = m_day, .whatScreen = m_params.sceneName }),
            .callback = guard([this](const std::optional<Value>& entry) {
                // A popup closed without a pick brings no entry, and the day stays.
                if (entry)
                    updateDay(PickedDayEntry::fromValue(*entry));
            }),
        });
    }

    // Takes entries from the popup's callback and from the updateDay operation. Without a day
    // nothing happens. A day without a label is only remembered, for the next step or picker. With
    // both, the label changes and the served scene is opened again for that day.
    void updateDay(const PickedDayEntry& entry)
    {
        if (!entry.whatDay)
            return;
        m_day = *entry.whatDay;
        if (!entry.lable)
            return;
        // Only screens with a day button have this label, while the operation can arrive on any of
        // them.
        if (m_dayLabel)
            m_dayLabel->setText(*entry.lable);
        context.director->changeScene({ .moduleName = m_params.sceneName, .params = { { "whatDay", m_day } } });
    }

    void pickCategory()
    {
        context.director->openPopup({
            .moduleName = module::pickCategory,
            .params = popups::pickCategoryParams({ .whatCategory = m_category, .whatScreen = m_params.sceneName }),
            .callback = guard([this](const std::optional<Value>& result) {
                // Only remembers the choice, so that the picker opens on it next time; a result
                // without a category keeps the old one.
                if (auto category = popups::pickedCategory(result))
                    m_category = *category;
            }),
        });
    }

    void step(const std::string& direction)
    {
        scenes::updateAuditionsInformation(*context.director, m_day, direction);
    }

    // Only the bright tab reacts, and using it hands the brightness to the other. At the start a
    // release on tab 1 steps later and lights tab 0; the next one must be on tab 0 and steps
    // earlier. So the steps alternate and never go two the same way in a row.
    void releaseTab(size_t index)
    {
        if (index != m_activeTab)
            return;
        m_tabs[index].text->alpha = inactiveTab;
        m_activeTab = 1 - index;
        m_tabs[m_activeTab].text->alpha = 1;
        step(m_tabs[index].direction);
    }

    struct Tab {
        Text* text;
        std::string direction;
    };

    SubMenuProgramsParams m_params;
    double m_y = 0;
    int m_day = 0;
    std::string m_category = "all";
    Text* m_dayLabel = nullptr;
    std::vector<Control> m_controls;
    std::vector<Tab> m_tabs;
    size_t m_activeTab = 1;
};

}

// A missing member keeps the struct's default: with neither given, the scene is list and the tag
// epg_list.
SubMenuProgramsParams SubMenuProgramsParams::fromValue(const Value& params)
{
    SubMenuProgramsParams read;
    if (auto scene = member<std::string>(params, "sceneName"))
        read.sceneName = *scene;
    if (auto tag = member<std::string>(params, "toggleScreenTag"))
        read.toggleScreenTag = *tag;
    return read;
}

// Writes only what is set, so an absent day or label is still absent after fromValue(), and
// updateDay() depends on that difference.
Value PickedDayEntry::toValue() const
{
    Value entry = Value::object();
    if (whatDay)
        entry["whatDay"] = *whatDay;
    if (lable)
        entry["lable"] = *lable;
    return entry;
}

PickedDayEntry PickedDayEntry::fromValue(const Value& entry)
{
    return { member<int>(entry, "whatDay"), member<std::string>(entry, "lable") };
}

std::unique_ptr<View> newSubMenuPrograms(AppContext& context, const Value& params)
{
    return std::make_unique<SubMenuPrograms>(context, params);
}

}
