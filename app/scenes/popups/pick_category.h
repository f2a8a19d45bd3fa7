#pragma once

// The category picker: the categories of the box's apps on the option sheet. Opened by the
// sub-menu of an apps screen; rebuilds that screen with the chosen category and closes with
// its id, or closes with nothing.

#include "app/libs/core/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kalvo::popups {

struct PickCategory {
    std::string whatCategory; // the category shown now: its entry is the active one
    std::string whatScreen;   // the apps screen to rebuild: module::appsGrid or module::appsList
};

// {whatCategory, whatScreen}
inline Value pickCategoryParams(const PickCategory& pick)
{
    return Value { { "whatCategory", pick.whatCategory }, { "whatScreen", pick.whatScreen } };
}

// The category id a close callback received, or none.
inline std::optional<std::string> pickedCategory(const std::optional<Value>& result)
{
    if (!result || !result->is_string())
        return std::nullopt;
    return result->get<std::string>();
}

std::unique_ptr<View> newPickCategory(AppContext& context, const Value& params);

}
