#include "app/libs/api/replies.h"

#include "app/libs/api/json.h"

#include <algorithm>
#include <limits>

namespace kalvo::replies {

using json::Json;

namespace {

bool containsError(std::string_view body) { return body.find("Error") != std::string_view::npos; }

std::optional<int> smallWhole(const Json& object, std::string_view name)
{
    auto value = json::whole(object, name);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<MonthDay> monthDay(const Json& object, std::string_view name)
{
    const Json* date = json::member(object, name);
    if (!date)
        return std::nullopt;
    auto month = smallWhole(*date, "month");
    auto day = smallWhole(*date, "day");
    if (!month || !day)
        return std::nullopt;
    return MonthDay { *month, *day };
}

PromoTarget promoTarget(const Json& action, std::string_view name)
{
    PromoTarget target;
    if (const Json* entry = json::member(action, name)) {
        target.isActive = json::flag(*entry, "isActive").value_or(false);
        // A channel number may come as a number; the popup sends its digits either way.
        target.target = json::textOrWhole(*entry, "target").value_or("");
    }
    return target;
}

std::vector<std::string> textList(const Json& array)
{
    std::vector<std::string> list;
    if (!array.is_array())
        return list;
    list.reserve(array.size());
    for (const Json& element : array) {
        if (element.is_string())
            list.push_back(element.get<std::string>());
    }
    return list;
}

}

std::optional<StbStatus> stbStatus(std::string_view body)
{
    auto value = json::decode(body);
    if (!value)
        return std::nullopt;
    return StbStatus { json::flag(*value, "standby") };
}

bool probeAnswers(std::string_view body)
{
    return body.find("standby") != std::string_view::npos && json::decode(body).has_value();
}

std::optional<VolumeState> volume(std::string_view body)
{
    auto value = json::decode(body);
    if (!value)
        return std::nullopt;
    auto level = json::whole(*value, "volume");
    auto muted = json::flag(*value, "muted");
    if (!level || !muted)
        return std::nullopt;
    return VolumeState { static_cast<int>(std::clamp<int64_t>(*level, 0, 100)), *muted };
}

std::optional<std::vector<Reminder>> reminders(std::string_view body)
{
    if (containsError(body))
        return std::nullopt;
    auto value = json::decode(body);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<Reminder> list;
    for (const Json& entry : *value) {
        auto id = json::textOrWhole(entry, "id");
        if (!id)
            continue;
        list.push_back({ *id, json::text(entry, "name").value_or(""), json::whole(entry, "endTime").value_or(0) });
    }
    return list;
}

std::optional<std::vector<Timer>> timers(std::string_view body)
{
    if (containsError(body))
        return std::nullopt;
    auto value = json::decode(body);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<Timer> list;
    for (const Json& entry : *value) {
        auto id = json::textOrWhole(entry, "id");
        if (!id)
            continue;
        std::string name;
        if (const Json* config = json::member(entry, "config"))
            name = json::text(*config, "name").value_or("");
        list.push_back({ *id, std::move(name), json::whole(entry, "startTime").value_or(0) });
    }
    return list;
}

std::optional<std::vector<Channel>> channels(std::string_view body)
{
    auto value = json::decode(body);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<Channel> list;
    list.reserve(value->size());
    for (const Json& entry : *value) {
        auto id = json::text(entry, "id");
        if (!id)
            continue;
        list.push_back({ std::move(*id), json::textOrWhole(entry, "zap").value_or(""), json::text(entry, "name").value_or("") });
    }
    return list;
}

std::optional<ProgrammeList> programmes(std::string_view body)
{
    auto value = json::decode(body);
    if (!value || !value->is_array())
        return std::nullopt;
    ProgrammeList list;
    list.reserve(value->size());
    for (const Json& entry : *value) {
        auto start = json::whole(entry, "startTime");
        auto end = json::whole(entry, "endTime");
        if (!start || !end)
            continue;
        list.push_back(Programme {
            .startTime = *start,
            .endTime = *end,
            .name = json::text(entry, "name"),
            .description = json::text(entry, "description"),
            .subcategory = json::text(entry, "subcategory"),
            .episodeNum = json::text(entry, "episodeNum"),
            .exist = false,
        });
    }
    return list;
}

std::optional<AppsData> appsDocument(std::string_view body)
{
    auto value = json::decode(body);
    if (!value || !value->is_object())
        return std::nullopt;
    AppsData data;
    if (const Json* categories = json::member(*value, "categories_list"); categories && categories->is_array()) {
        data.hasCategoriesList = true;
        for (const Json& entry : *categories) {
            auto id = json::text(entry, "id");
            if (!id)
                continue;
            data.categoriesList.push_back({ std::move(*id), json::text(entry, "name").value_or(""), json::flag(entry, "isActive") });
        }
    }
    if (const Json* sets = json::member(*value, "categories_sets"); sets && sets->is_object()) {
        for (const auto& [id, keys] : sets->items()) {
            if (keys.is_array())
                data.categoriesSets[id] = textList(keys);
        }
    }
    if (const Json* apps = json::member(*value, "apps"); apps && apps->is_object()) {
        for (const auto& [key, app] : apps->items()) {
            if (!app.is_object())
                continue;
            data.apps[key] = AppRecord {
                .Id = json::text(app, "Id").value_or(""),
                .Name = json::text(app, "Name").value_or(""),
                .isActive = json::flag(app, "isActive"),
                .GridImg_url = json::text(app, "GridImg_url").value_or(""),
                .ListImg_url = json::text(app, "ListImg_url").value_or(""),
                .GridImgId = json::text(app, "GridImgId"),
                .ListImgId = json::text(app, "ListImgId"),
            };
        }
    }
    return data;
}

std::optional<std::vector<std::string>> boxApps(std::string_view body)
{
    auto value = json::decode(body);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> ids;
    ids.reserve(value->size());
    for (const Json& entry : *value) {
        if (auto id = json::text(entry, "id"))
            ids.push_back(std::move(*id));
    }
    return ids;
}

std::optional<PromoDocument> promoDocument(std::string_view body)
{
    auto value = json::decode(body);
    if (!value || !value->is_object())
        return std::nullopt;
    PromoDocument document;
    if (const Json* list = json::member(*value, "promo_list"))
        document.promoList = textList(*list);
    for (const std::string& key : document.promoList) {
        const Json* entry = json::member(*value, key);
        if (!entry || !entry->is_object() || document.promos.contains(key))
            continue;
        auto id = json::text(*entry, "id");
        if (!id)
            continue;
        PromoRecord record;
        record.id = std::move(*id);
        record.isActive = json::flag(*entry, "isActive").value_or(false);
        record.startDate = monthDay(*entry, "startDate");
        record.endDate = monthDay(*entry, "endDate");
        record.showOnce = json::flag(*entry, "showOnce").value_or(false);
        record.showEvery = smallWhole(*entry, "showEvery").value_or(0);
        record.imageUrl = json::text(*entry, "imageUrl").value_or("");
        if (const Json* action = json::member(*entry, "action")) {
            record.action.url = promoTarget(*action, "url");
            record.action.zap = promoTarget(*action, "zap");
            record.action.app = promoTarget(*action, "app");
        }
        document.promos.emplace(key, std::move(record));
    }
    return document;
}

}
