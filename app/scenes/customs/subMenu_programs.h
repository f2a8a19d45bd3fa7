#pragma once

// The sub-menu of the data views (custom id "subMenu"): the toggle to the other view of the
// same data, and what the served screen needs besides (day, category, earlier / later, now /
// next). Built with `SubMenuProgramsParams`.

#include "app/libs/core/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kalvo::customs {

// What the sub-menu is built with: the screen it serves and the tag of the other view (empty:
// the screen has no other view, and the sub-menu no toggle).
struct SubMenuProgramsParams {
    std::string sceneName = "list";
    std::string toggleScreenTag = "epg_list";

    Value toValue() const { return { { "sceneName", sceneName }, { "toggleScreenTag", toggleScreenTag } }; }
    static SubMenuProgramsParams fromValue(const Value& params);
};

// The day picker's answer as updateDay takes it: a day and its label.
struct PickedDayEntry {
    std::optional<int> whatDay;
    std::optional<std::string> lable;

    Value toValue() const;
    static PickedDayEntry fromValue(const Value& entry);
};

namespace subMenuProgramsOperation {
// The day picker's close callback: the entry picked.
inline constexpr Operation<PickedDayEntry> updateDay { "updateDay" };
}

std::unique_ptr<View> newSubMenuPrograms(AppContext& context, const Value& params);

}
