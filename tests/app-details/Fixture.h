#pragma once

#include "app/libs/api/api.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"
#include "support/DisplayTree.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace details {

using kalvo::Value;

// An app on the virtual clock with the Box link to the box 10.0.0.5, days 0 to 2 in the store,
// and Warsaw's local time; the wall clock stands at 2026-01-15 13:00 there.
struct Details : kalvo::testing::TestApp {
    static constexpr const char* box = "10.0.0.5";
    static constexpr int64_t now = 1768478400; // 12:00 UTC

    explicit Details(engine::DeviceInfo info = kalvo::testing::iPhone(), Options options = {})
        : TestApp(std::move(info), options)
    {
        engine::setTimeZone("Europe/Warsaw");
        context->saveData.stbActive = box;
        context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*context));
        api().appDataReset();
        t->analytics().init("test");
    }
    ~Details() override
    {
        director().removeAll();
        context->api.reset();
    }

    kalvo::Api& api() { return *context->api; }

    // Every object of the subtree that passes `keep`, in tree order.
    template<class T>
    static void collect(const engine::Group& group, std::vector<T*>& out, const std::function<bool(T&)>& keep = {})
    {
        kalvo::testing::walkTree(group, [&](const engine::DisplayObject& object) {
            // The tests act on what they find: the tree is theirs.
            if (auto* typed = dynamic_cast<T*>(const_cast<engine::DisplayObject*>(&object)); typed && (!keep || keep(*typed)))
                out.push_back(typed);
            return true;
        });
    }
    // The texts shown on the stage, as their strings.
    std::vector<std::string> texts()
    {
        std::vector<engine::Text*> found;
        collect<engine::Text>(t->stage(), found, [](engine::Text& text) { return text.isShownInTree(); });
        std::vector<std::string> out;
        for (auto* text : found)
            out.push_back(text->text());
        return out;
    }
    bool shows(const std::string& text)
    {
        for (const auto& shown : texts()) {
            if (shown == text)
                return true;
        }
        return false;
    }
    bool showsPart(const std::string& part)
    {
        for (const auto& shown : texts()) {
            if (shown.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    // The recording or reminder sprite on the stage ("rec", "remind").
    engine::Sprite* button(const std::string& kind)
    {
        std::vector<engine::Sprite*> found;
        collect<engine::Sprite>(t->stage(), found, [&](engine::Sprite& sprite) { return sprite.sequence().rfind(kind + "_", 0) == 0 && sprite.isShownInTree(); });
        return found.empty() ? nullptr : found.back();
    }
    void tapOn(const engine::DisplayObject& object)
    {
        const auto bounds = object.contentBounds();
        tap((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
    }
    size_t sentCount(const std::string& part) { return http().sentTo(part).size(); }
};

}
