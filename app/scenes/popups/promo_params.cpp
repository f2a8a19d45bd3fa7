/*
 * Turns a promo record into a parameter value and back. Both directions spell out the same keys,
 * so a key changed on one side must change on the other. Missing fields read as empty strings or
 * inactive targets.
 */
#include "app/scenes/popups/promo.h"

namespace kalvo::popups {

namespace {

Value targetValue(const PromoTarget& target)
{
    return { { "isActive", target.isActive }, { "target", target.target } };
}

PromoTarget targetFrom(const Value& action, std::string_view name)
{
    // An action that is no object, or lacks the name, gives a null value and so an inactive
    // target. The conditional yields a temporary, which the const reference keeps alive until the
    // return.
    const Value& entry = action.is_object() && action.contains(name) ? action[std::string(name)] : Value();
    return { .isActive = member<bool>(entry, "isActive").value_or(false), .target = member<std::string>(entry, "target").value_or("") };
}

}

Value promoParams(const PromoRecord& promo)
{
    return {
        { "id", promo.id },
        { "imageUrl", promo.imageUrl },
        { "action", { { "url", targetValue(promo.action.url) }, { "zap", targetValue(promo.action.zap) }, { "app", targetValue(promo.action.app) } } },
    };
}

PromoRecord promoFromParams(const Value& params)
{
    PromoRecord promo;
    promo.id = member<std::string>(params, "id").value_or("");
    promo.imageUrl = member<std::string>(params, "imageUrl").value_or("");
    const Value action = params.is_object() && params.contains("action") ? params["action"] : Value();
    promo.action.url = targetFrom(action, "url");
    promo.action.zap = targetFrom(action, "zap");
    promo.action.app = targetFrom(action, "app");
    return promo;
}

}
