#pragma once

// The options popup and its neighbours on the virtual clock: the app context with the Box link,
// boxes that answer the probe or keep silent, search answers, and readers of what is drawn.

#include "app/libs/api/api.h"
#include "app/scenes/modules.h"
#include "support/DisplayTree.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace start {

// Places in content units on the iPhone (status bar 20): the list starts 130 down.
inline constexpr double soundRowY = 159;
inline double boxRowY(int n) { return 188 + 20 + (n - 1) * 41; } // n from 1, top down
inline constexpr double rowBodyX = 100;
inline constexpr double rowMenuX = 300;

struct StartTest : ::testing::Test {
    StartTest() : StartTest(kalvo::testing::iPhone()) {}
    explicit StartTest(engine::DeviceInfo device)
        : app(std::move(device))
    {
        app.context->settings.setStatusBar(true); // as start-up does: 20 on the iPhone
        app.context->saveData.instructionSeen.options = true;
        app.context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*app.context));
        noBoxRefuses();
    }
    // The next start: the saved state as its document holds it, and a Box link on it.
    void restart()
    {
        app.director().removeAll();
        saved() = kalvo::saveDataFromJson(kalvo::toJson(saved()));
        app.context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*app.context));
    }
    // The no-box address names no host: the real client refuses its requests at once.
    void noBoxRefuses() { app.http().when("http://:0/", engine::ScriptedHttp::refused()); }
    // The back key, as the app's frame hands it to the top popup.
    void back() { app.director().firePopup(kalvo::hook::closeScene); }
    ~StartTest() override { app.context->director->removeAll(); }

    kalvo::AppContext& context() { return *app.context; }
    kalvo::SaveData& saved() { return app.context->saveData; }

    void knownBox(const std::string& ip, bool active = false)
    {
        saved().stbList.push_back({ .ip = ip, .name = ip, .isInRange = std::nullopt, .isActive = active ? std::optional(true) : std::nullopt });
        if (active)
            saved().stbActive = ip;
    }
    // The box answers the probe (after `delayMs`), or lets it time out.
    void answers(const std::string& ip, double delayMs = 50)
    {
        app.http().when("http://" + ip + "/Main/State/get", engine::ScriptedHttp::ok(R"({"standby":false})", delayMs));
    }
    void silent(const std::string& ip) { app.http().when("http://" + ip + "/Main/State/get", engine::ScriptedHttp::silence()); }
    // A search answer from the box, read at the next poll.
    void searchAnswer(const std::string& ip)
    {
        app.udp().deliver({ .data = "HTTP/1.1 200 OK\r\nLOCATION: http://" + ip + ":8080/description.xml\r\n\r\n", .fromAddress = ip, .fromPort = 1900 });
    }

    // Opens the options popup (at start-up with `init`) and lets its opening effect end.
    void openOptions(bool init)
    {
        closes.clear();
        app.director().openPopup({ .moduleName = kalvo::module::options,
            .params = init ? kalvo::Value { { "init", true } } : kalvo::Value(),
            .callback = [this](const std::optional<kalvo::Value>& result) { closes.push_back(result); },
            .nativeEffect = true });
        app.advance(600);
    }
    // The first text on the stage that reads `text`, drawn or not (or only drawn).
    const engine::Text* findText(const std::string& text, bool drawnOnly = false)
    {
        for (const engine::Text* t : kalvo::testing::collectAll<engine::Text>(app.engine().stage())) {
            if (t->text() == text && (!drawnOnly || kalvo::testing::isDrawn(*t)))
                return t;
        }
        return nullptr;
    }
    bool shows(const std::string& text) { return findText(text, true) != nullptr; }
    // How many box rows show the name.
    int rowsNamed(const std::string& name)
    {
        const auto texts = kalvo::testing::collectAll<engine::Text>(app.engine().stage());
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const engine::Text* text) { return text->text() == name; }));
    }
    // The name of a box row is blue while it is the active box.
    bool isBlue(const std::string& name)
    {
        const engine::Text* text = findText(name);
        return text && text->fill.b > 0.9f && text->fill.r < 0.1f;
    }
    // The opacity of the box row that shows the name.
    double rowAlpha(const std::string& name)
    {
        const engine::Text* text = findText(name);
        const engine::DisplayObject* row = text ? text->parent()->parent() : nullptr;
        return row ? row->alpha : -1;
    }

    kalvo::testing::TestApp app;
    std::vector<std::optional<kalvo::Value>> closes;
};

}
