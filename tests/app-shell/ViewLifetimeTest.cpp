#include "support/TestApp.h"

#include "engine/net/ScriptedHttp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kalvo;
using kalvo::testing::TestApp;

namespace {

// What a view started and what of it reached the view.
struct Reached {
    bool timer = false;
    bool transition = false;
    bool reply = false;
    bool keptReply = false;
};

// A view that, as it starts, sets a timer (100 ms), a transition (300 ms), a request whose
// callback it guards and a request whose handle it keeps; all of them end 500 ms later or never.
ViewFactory starter(Reached& reached)
{
    return [&reached](AppContext& context, const Value&) {
        auto view = std::make_unique<View>(context);
        View& v = *view;
        auto& dot = context.engine.display().newRect(v, 10, 10, 4, 4);
        v.on(hook::autoStart, [&v, &dot, &reached] {
            auto& http = v.context.engine.http();
            v.after(100, [&reached] { reached.timer = true; });
            v.animate(dot, { .x = 200, .time = 300, .onComplete = [&reached] { reached.transition = true; } });
            http.send({ .url = "http://127.0.0.1/guarded" }, v.guard([&reached](const engine::HttpReply&) { reached.reply = true; }));
            v.keep(engine::PendingRequest(http, http.send({ .url = "http://127.0.0.1/kept" }, [&reached](const engine::HttpReply&) { reached.keptReply = true; })));
        });
        return view;
    };
}

struct Ending {
    std::string name;
    std::function<void(TestApp&)> start;
    std::function<void(TestApp&)> end;
};

TEST(ViewLifetime, WhatAViewStartedReachesNothingOnceTheViewIsGoneHoweverItWent)
{
    const std::vector<Ending> endings = {
        { "popup closed", [](auto& app) { app.director().openPopup({ .moduleName = "starter" }); }, [](auto& app) { app.director().closePopup(); } },
        { "screen replaced", [](auto& app) { app.director().changeScene({ .moduleName = "starter" }); }, [](auto& app) { app.director().changeScene({ .moduleName = "other" }); } },
        { "custom view destroyed", [](auto& app) { app.director().buildCustom({ .moduleName = "starter", .customId = "c" }); }, [](auto& app) { app.director().destroyCustom("c"); } },
        { "custom view rebuilt", [](auto& app) { app.director().buildCustom({ .moduleName = "starter", .customId = "c" }); }, [](auto& app) { app.director().buildCustom({ .moduleName = "other", .customId = "c" }); } },
        { "everything removed", [](auto& app) { app.director().openPopup({ .moduleName = "starter" }); }, [](auto& app) { app.director().removeAll(); } },
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TestApp app;
        Reached reached;
        auto& registry = app.director().registry();
        registry.popups["starter"] = registry.screens["starter"] = registry.customs["starter"] = starter(reached);
        registry.screens["other"] = registry.customs["other"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
        ending.start(app);
        app.advance(50); // started, nothing due yet
        ASSERT_EQ(app.http().sent().size(), 2u);

        ending.end(app);
        // The kept request was cancelled on the wire; the guarded one is answered all the same.
        EXPECT_TRUE(app.http().sent()[1].cancelled);
        app.http().answer(app.http().sent()[0].id, engine::ScriptedHttp::ok("{}"));
        app.advance(1000);

        EXPECT_FALSE(reached.timer);
        EXPECT_FALSE(reached.transition);
        EXPECT_FALSE(reached.reply);
        EXPECT_FALSE(reached.keptReply);
    }
}

TEST(ViewLifetime, WhatALiveViewStartedReachesIt)
{
    TestApp app;
    Reached reached;
    app.director().registry().popups["starter"] = starter(reached);
    app.director().openPopup({ .moduleName = "starter" });
    app.advance(50);
    for (const auto& sent : app.http().sent())
        app.http().answer(sent.id, engine::ScriptedHttp::ok("{}"));
    app.advance(1000);
    EXPECT_TRUE(reached.timer);
    EXPECT_TRUE(reached.transition);
    EXPECT_TRUE(reached.reply);
    EXPECT_TRUE(reached.keptReply);
}

}
