#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::scenes {

// The apps of one category (parameter `categoryId`, "all" without one), two tiles a row.
std::unique_ptr<View> newAppsGrid(AppContext& context, const Value& params);

}
