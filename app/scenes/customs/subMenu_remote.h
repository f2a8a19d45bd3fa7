#pragma once

// The remote's sub-menu (custom id "subMenu"): the tabs "tv", "multi", "rec" and "abc", each
// showing its key pad on the remote screen.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

#include <memory>

namespace kalvo::customs {

namespace subMenuRemoteOperation {
inline constexpr Operation<> updateMenu { "updateMenu" };
}

// Marks the "multi" tab and brings the d-pad back, as a touch on that tab does.
inline void updateMenu(Director& director)
{
    director.fireCustom(customId::subMenu, subMenuRemoteOperation::updateMenu);
}

std::unique_ptr<View> newSubMenuRemote(AppContext& context, const Value& params);

}
