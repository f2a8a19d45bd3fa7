// The apps that the box can run: the operator's apps document merged with the box's own list,
// and opening an app on the box.

#include "app/libs/api/api.h"

#include "app/libs/api/replies.h"

#include <algorithm>
#include <unordered_set>

namespace kalvo {

namespace {

constexpr const char* allApps = "all";

// Step 3 of the merge: an inactive category goes, and so do its apps from the set "all", even
// those that other categories list too.
void dropInactiveCategories(AppsData& data)
{
    auto& categories = data.categoriesList;
    for (size_t i = categories.size(); i-- > 0;) {
        if (categories[i].isActive != false)
            continue;
        auto set = data.categoriesSets.find(categories[i].id);
        auto all = data.categoriesSets.find(allApps);
        if (set != data.categoriesSets.end() && all != data.categoriesSets.end()) {
            const std::unordered_set<std::string> dropped(set->second.begin(), set->second.end());
            std::erase_if(all->second, [&](const std::string& key) { return dropped.contains(key); });
        }
        categories.erase(categories.begin() + static_cast<ptrdiff_t>(i));
    }
}

}

CallbackHandle Api::getAppsData(OutcomeCallback callback)
{
    auto live = std::make_shared<bool>(true);
    send(replies::bounded(contentRequest(m_services.appsDocument), replies::maxDocumentBytes), [this, live, callback = std::move(callback)](const engine::HttpReply& reply) {
        if (reply.isError)
            return;
        auto document = reply.bodyTooLarge ? std::nullopt : replies::appsDocument(reply.body);
        m_apps = document ? std::move(*document) : AppsData {};
        if (!m_apps.hasCategoriesList || !callback)
            return;
        dropInactiveCategories(m_apps);
        send(replies::bounded(boxRequest(engine::HttpMethod::get, "/Applications/State/get"), replies::maxListBytes), [this, live, callback](const engine::HttpReply& reply) {
            if (reply.isError || reply.bodyTooLarge)
                return;
            auto boxApps = replies::boxApps(reply.body);
            if (!boxApps)
                return;
            mergeApps(*boxApps);
            if (*live)
                callback(outcome::success);
        });
    });
    return CallbackHandle(live);
}

void Api::mergeApps(const std::vector<std::string>& boxApps)
{
    // Runs on whatever the apps data holds now: a reset meanwhile leaves it empty.
    const std::unordered_set<std::string> reported(boxApps.begin(), boxApps.end());
    std::unordered_set<std::string> matched;
    if (auto all = m_apps.categoriesSets.find(allApps); all != m_apps.categoriesSets.end()) {
        for (const std::string& key : all->second) {
            auto app = m_apps.apps.find(key);
            if (app != m_apps.apps.end() && reported.contains(app->second.Id))
                matched.insert(key);
        }
    }
    // Active after the merge means reported by the box: an app the document offers but the box
    // does not have is not one the box can open.
    for (auto& [key, app] : m_apps.apps) {
        if (matched.contains(key))
            app.isActive = true;
        else if (app.isActive == true)
            app.isActive = false;
    }

    // A key without an app record can never be shown either, so it goes with the inactive ones.
    auto offered = [&](const std::string& key) {
        auto app = m_apps.apps.find(key);
        return app != m_apps.apps.end() && app->second.isActive != false;
    };
    auto& categories = m_apps.categoriesList;
    for (const AppCategory& category : categories) {
        if (auto set = m_apps.categoriesSets.find(category.id); set != m_apps.categoriesSets.end())
            std::erase_if(set->second, [&](const std::string& key) { return !offered(key); });
    }
    for (size_t i = categories.size(); i-- > 0;) {
        auto set = m_apps.categoriesSets.find(categories[i].id);
        if (set == m_apps.categoriesSets.end() || set->second.empty())
            categories.erase(categories.begin() + static_cast<ptrdiff_t>(i));
    }
}

std::vector<const AppRecord*> Api::returnActiveApps(std::string_view categoryId) const
{
    std::vector<const AppRecord*> result;
    auto set = m_apps.categoriesSets.find(std::string(categoryId));
    if (set == m_apps.categoriesSets.end())
        return result;
    for (const std::string& key : set->second) {
        auto app = m_apps.apps.find(key);
        if (app != m_apps.apps.end() && app->second.isActive == true)
            result.push_back(&app->second);
    }
    return result;
}

CallbackHandle Api::turnOnApp(std::string_view appId, std::function<void(AppOpening)> callback)
{
    CallbackHandle handle;
    callback = guarded(std::move(callback), handle);
    send(replies::bounded(boxRequest(engine::HttpMethod::get, "/Applications/Lifecycle/open", { { "appId", engine::percentEncode(appId) } }), 0), [callback](const engine::HttpReply& reply) {
        if (!callback)
            return;
        if (reply.isError)
            callback(AppOpening::noReply);
        else
            callback(reply.status >= 200 && reply.status < 300 ? AppOpening::started : AppOpening::refused);
    });
    return handle;
}

}
