/*
 * Lists the categories of the apps data on the option sheet and turns the user's choice into a
 * screen change and a close value. The auto-start hook runs start, which builds the entries and
 * shows the sheet; the outcome comes back through chosen. Each entry carries its category's id
 * under the key "id" and chosen reads that same key, so the two must change together.
 */
#include "app/scenes/popups/pick_category.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"
#include "app/scenes/popups/option_picker.h"

#include <string_view>

namespace kalvo::popups {

namespace {

constexpr double fadeMs = 300;
constexpr double sheetY = 90;

class PickCategoryPopup final : public OptionPicker {
public:
    // A missing whatScreen becomes an empty string, which names neither apps screen, so a choice
    // then only closes the popup.
    PickCategoryPopup(AppContext& context, const Value& params)
        : OptionPicker(context, fadeMs)
        , m_whatCategory(member<std::string>(params, "whatCategory").value_or(""))
        , m_whatScreen(member<std::string>(params, "whatScreen").value_or(""))
    {
        on(hook::autoStart, [this] { start(); });
    }

private:
    void start()
    {
        const auto& categories = context.api->returnAppsData().categoriesList;
        Value entries = Value::array();
        // The sheet stacks upwards: the last category first, so that they read top to bottom.
        for (auto category = categories.rbegin(); category != categories.rend(); ++category)
            entries.push_back(entry(category->name, category->id == m_whatCategory, Value { { "id", category->id } }));
        showSheet(std::move(entries), sheetY + context.settings.statusBarHeight);
    }

    void chosen(const std::optional<Value>& data) override
    {
        const auto id = data ? member<std::string>(*data, "id") : std::nullopt;
        // No data, or data without an id, counts as no choice: the popup closes with nothing and
        // the screen stays as it is.
        if (!id) {
            closeWith(std::nullopt);
            return;
        }
        // Only the apps screens are rebuilt from here.
        if (m_whatScreen == module::appsGrid || m_whatScreen == module::appsList)
            context.director->changeScene({ .moduleName = m_whatScreen, .params = Value { { "categoryId", *id } } });
        closeWith(Value(*id));
    }

    std::string m_whatCategory;
    std::string m_whatScreen;
};

}

std::unique_ptr<View> newPickCategory(AppContext& context, const Value& params)
{
    return std::make_unique<PickCategoryPopup>(context, params);
}

}
