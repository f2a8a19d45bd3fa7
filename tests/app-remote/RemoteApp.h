#pragma once

// The remote on the virtual clock: the app context with the Box link to 10.0.0.5, the menu and
// sub-menu layers, a box that answers every key, and readers of what it was sent.

#include "app/libs/api/api.h"
#include "app/scenes/modules.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remotetest {

class RemoteApp : public kalvo::testing::TestApp {
public:
    static constexpr const char* box = "10.0.0.5";

    explicit RemoteApp(engine::DeviceInfo info = kalvo::testing::iPhone(), Options options = {})
        : TestApp(std::move(info), options)
    {
        context->saveData.stbActive = box;
        context->saveData.instructionSeen.remote = true;
        context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*context));
        context->loadClickSound();
        context->settings.setStatusBar(true);
        t->analytics().init("test");
        auto& display = t->display();
        menus = &display.newGroup(t->stage());
        subMenus = &display.newGroup(t->stage());
        // Popups above the menus, as the app stacks its layers.
        popups->toFront();
        director().assignGroups({ .custom = kalvo::AssignGroups::Custom { .group = subMenus, .customId = kalvo::customId::subMenu } });
        http().when("/sendKey", engine::ScriptedHttp::ok(R"({"status":"OK"})"));
        http().when("/Main/State/get", engine::ScriptedHttp::ok(R"({"standby":false})"));
        answerVolume(R"({"volume":30,"muted":false})");
    }
    ~RemoteApp() override
    {
        director().removeAll();
        context->api.reset();
    }

    void answerVolume(std::string body) { http().when("/RemoteControl/Volume/get", engine::ScriptedHttp::ok(std::move(body))); }

    // The remote screen with its sub-menu, as the menu shows it, started.
    void showRemote()
    {
        director().buildCustom({ .moduleName = kalvo::module::subMenuRemote, .customId = kalvo::customId::subMenu });
        director().changeScene({ .moduleName = kalvo::module::remote, .params = { { "scene", "multi" } } });
        advance(5);
    }

    // The keys the box was sent, in order.
    std::vector<std::string> keys()
    {
        std::vector<std::string> out;
        for (auto& sent : t.http().sent()) {
            const std::string& url = sent.request.url;
            const auto at = url.find("/sendKey?key=");
            if (at != std::string::npos)
                out.push_back(url.substr(at + 13));
        }
        return out;
    }
    size_t volumeReads() { return t.http().sentTo("/RemoteControl/Volume/get").size(); }
    void forget() { http().clearLog(); }

    // The analytics events so far.
    std::vector<std::string>& events() { return t->analytics().events; }

    kalvo::View* pad() { return director().customView(kalvo::customId::remoteScenes); }
    kalvo::View* bar() { return director().customView(kalvo::customId::remoteMenu); }
    kalvo::View* subMenu() { return director().customView(kalvo::customId::subMenu); }

    // A display object by name among a view's children.
    static engine::DisplayObject* named(kalvo::View* view, const std::string& name)
    {
        if (!view)
            return nullptr;
        for (auto& child : view->children()) {
            if (child->name == name)
                return child.get();
        }
        return nullptr;
    }
    static engine::Point centre(const engine::DisplayObject& object)
    {
        const engine::Bounds b = object.contentBounds();
        return { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
    }

    engine::Group* menus = nullptr;
    engine::Group* subMenus = nullptr;
};

}
