// The operator's promotion: which promo of the promo document to show at this start.

#include "app/libs/api/api.h"

#include "app/libs/api/replies.h"

#include <tuple>

namespace kalvo {

namespace {

constexpr const char* promoPath = "/xmltv/lib/pilot/kalvoPadPromo.json";

// Years play no part: a window that runs over the turn of the year holds no day.
bool windowHolds(const PromoRecord& promo, const std::tm& today)
{
    if (!promo.startDate || !promo.endDate)
        return false;
    const auto day = std::tuple(today.tm_mon + 1, today.tm_mday);
    return std::tuple(promo.startDate->month, promo.startDate->day) <= day && std::tuple(promo.endDate->month, promo.endDate->day) >= day;
}

}

CallbackHandle Api::getPromo(std::function<void(const std::optional<PromoRecord>& promo)> callback)
{
    auto live = std::make_shared<bool>(true);
    send(replies::bounded(contentRequest("http://" + m_services.contentServer + promoPath), replies::maxDocumentBytes), [this, live, callback = std::move(callback)](const engine::HttpReply& reply) {
        if (reply.isError)
            return;
        auto answer = [&](const std::optional<PromoRecord>& promo) {
            if (*live && callback)
                callback(promo);
        };
        auto document = reply.bodyTooLarge ? std::nullopt : replies::promoDocument(reply.body);
        if (!document) {
            answer(std::nullopt);
            return;
        }
        const std::tm today = engine::localTime(m_services.clock.wallTime());
        const PromoRecord* candidate = nullptr;
        for (const std::string& key : document->promoList) {
            auto promo = document->promos.find(key);
            if (promo != document->promos.end() && promo->second.isActive && windowHolds(promo->second, today)) {
                candidate = &promo->second;
                break;
            }
        }
        if (!candidate)
            return;

        PromoEntry& entry = m_services.saveData.ads[candidate->id];
        if (entry.seen == true && candidate->showOnce) {
            answer(std::nullopt);
            return;
        }
        const int count = entry.seenCount.value_or(candidate->showEvery);
        if (count >= candidate->showEvery) {
            // A showing: promoShown records it once the popup has the picture on screen, so a
            // promo that never showed (its picture failed, the app ended first) is not skipped.
            answer(*candidate);
            return;
        }
        entry.seen = true;
        entry.seenCount = count + 1;
        save();
    });
    return CallbackHandle(live);
}

void Api::promoShown(const std::string& promoId)
{
    PromoEntry& entry = m_services.saveData.ads[promoId];
    entry.seen = true;
    entry.seenCount = 0;
    save();
}

}
