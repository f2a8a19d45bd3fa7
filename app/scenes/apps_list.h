#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::scenes {

// The apps of one category (parameter `categoryId`, "all" without one), one wide tile a row.
std::unique_ptr<View> newAppsList(AppContext& context, const Value& params);

}
