#pragma once

#include "app/libs/api/records.h"
#include "app/libs/core/View.h"

#include <memory>

namespace kalvo::popups {

// The promo popup's parameters: the promo record as the popup reads it, converted to and from
// the popup's parameter value here and nowhere else.
Value promoParams(const PromoRecord& promo);
PromoRecord promoFromParams(const Value& params);

std::unique_ptr<View> newPromo(AppContext& context, const Value& params);

}
