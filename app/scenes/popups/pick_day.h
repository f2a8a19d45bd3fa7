#pragma once

// The day picker: the box's available days on the option sheet. Opened by the programme
// sub-menu and the programme details popup; closes with the chosen day or with nothing.

#include "app/libs/api/records.h"
#include "app/libs/core/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kalvo::popups {

struct PickDay {
    double yPos = 0;        // the sheet's place on Android, before the status bar is added
    int whatDay = 0;        // the day shown now: its entry is the active one
    std::string whatScreen; // the opener's screen name
};

// {yPos, whatDay, whatScreen}
inline Value pickDayParams(const PickDay& pick)
{
    return Value { { "yPos", pick.yPos }, { "whatDay", pick.whatDay }, { "whatScreen", pick.whatScreen } };
}

// The day a close callback received ({whatDay, lable}), or none.
inline std::optional<AvailableDay> pickedDay(const std::optional<Value>& result)
{
    if (!result)
        return std::nullopt;
    auto day = member<int>(*result, "whatDay");
    auto lable = member<std::string>(*result, "lable");
    if (!day || !lable)
        return std::nullopt;
    return AvailableDay { *lable, *day };
}

std::unique_ptr<View> newPickDay(AppContext& context, const Value& params);

}
