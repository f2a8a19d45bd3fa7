/*
 * Runs an option sheet inside a popup of its own and passes the outcome to a subclass. The
 * subclass makes its items with entry(), shows them with showSheet() and gets the answer in
 * chosen(); closeWith() then fades the popup out and returns a result to the opener.
 */
#include "app/scenes/popups/option_picker.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double sheetX = 100;

}

OptionPicker::OptionPicker(AppContext& context, double fadeMs)
    : View(context)
    , m_fadeMs(fadeMs)
{
    // The back key, or anyone closing the picker: no value for the opener.
    on(hook::closeScene, [this](const Value& result) { closeWith(result.is_null() ? std::nullopt : std::optional<Value>(result)); });
}

Value OptionPicker::entry(const std::string& visibleName, bool active, std::optional<Value> data) const
{
    Value item { { "visibleName", visibleName }, { "style", (active ? "active_" : "inactive_") + context.helper.whatOs } };
    // Without data the key is left out altogether, which the sheet's callback below reads as no
    // choice.
    if (data)
        item["data"] = std::move(*data);
    return item;
}

void OptionPicker::showSheet(Value entries, double yPos)
{
    // The handle is stored so that closeWith() can cancel a sheet that is still open.
    m_sheet = keep(context.director->buildCustom({
        .moduleName = module::nativeOptions,
        .customId = customId::nativeOptions,
        .params = Value { { "data", std::move(entries) }, { "xPos", sheetX }, { "yPos", yPos } },
        .callback = guard([this](const std::optional<Value>& result) {
            if (m_closing)
                return;
            // No result, a result that is not a record and a null "data" all reach chosen() as
            // nothing, so a subclass has one empty case to handle.
            std::optional<Value> data;
            if (result && result->is_object()) {
                if (auto it = result->find("data"); it != result->end() && !it->is_null())
                    data = *it;
            }
            chosen(data);
        }),
        .group = this,
    }));
}

void OptionPicker::closeWith(std::optional<Value> result)
{
    // The first close wins; later calls cannot change the result or start a second fade.
    if (m_closing)
        return;
    m_closing = true;
    // A sheet still open goes at once, before the fade (its callback is ignored from now on).
    m_sheet.cancel();
    // The result is moved into the callback, as it must last until the fade is over.
    animate(*this, { .alpha = 0, .time = m_fadeMs, .onComplete = [this, result = std::move(result)] { context.director->closePopup(*this, result); } });
}

}
