/*
 * Declares the factory for the d-pad view, owned by the caller.
 */
#pragma once

#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::customs {

std::unique_ptr<View> newRemoteContentMulti(AppContext& context, const Value& params);

}
