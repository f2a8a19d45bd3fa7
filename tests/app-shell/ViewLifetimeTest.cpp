#include "support/TestApp.h"

#include "app/libs/api/api.h"
#include "app/libs/core/scroll.h"
#include "app/libs/core/widget_tableview.h"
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

// The five ways a view ends, each with how the view (registered as "starter" in all three
// families) was opened.
std::vector<Ending> endings()
{
    return {
        { "popup closed", [](auto& app) { app.director().openPopup({ .moduleName = "starter" }); }, [](auto& app) { app.director().closePopup(); } },
        { "screen replaced", [](auto& app) { app.director().changeScene({ .moduleName = "starter" }); }, [](auto& app) { app.director().changeScene({ .moduleName = "other" }); } },
        { "custom view destroyed", [](auto& app) { app.director().buildCustom({ .moduleName = "starter", .customId = "c" }); }, [](auto& app) { app.director().destroyCustom("c"); } },
        { "custom view rebuilt", [](auto& app) { app.director().buildCustom({ .moduleName = "starter", .customId = "c" }); }, [](auto& app) { app.director().buildCustom({ .moduleName = "other", .customId = "c" }); } },
        { "everything removed", [](auto& app) { app.director().openPopup({ .moduleName = "starter" }); }, [](auto& app) { app.director().removeAll(); } },
    };
}

void registerStarter(TestApp& app, const ViewFactory& starter)
{
    auto& registry = app.director().registry();
    registry.popups["starter"] = registry.screens["starter"] = registry.customs["starter"] = starter;
    registry.screens["other"] = registry.customs["other"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
}

TEST(ViewLifetime, WhatAViewStartedReachesNothingOnceTheViewIsGoneHoweverItWent)
{
    for (const auto& ending : endings()) {
        SCOPED_TRACE(ending.name);
        TestApp app;
        Reached reached;
        registerStarter(app, starter(reached));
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


// What reached a view of what it asked of others.
struct Answered {
    bool command = false;
    bool probe = false;
    bool search = false;
    bool picture = false;
    int partsCleaned = 0;
};

// A view that, as it starts, asks the Box link for a reminder list, a probe and a search,
// downloads a picture and builds a custom view ("part") into itself, keeping each.
ViewFactory borrower(Answered& answered)
{
    return [&answered](AppContext& context, const Value&) {
        auto view = std::make_unique<View>(context);
        View& v = *view;
        v.on(hook::autoStart, [&v, &answered] {
            auto& context = v.context;
            v.keep(context.api->reminderGet([&answered](const engine::HttpReply&, const Value&) { answered.command = true; }, "tvp1"));
            v.keep(context.api->isBoxInRange([&answered](bool) { answered.probe = true; }, "127.0.0.9"));
            v.keep(context.api->scanForBox([&answered](const ScanReport&) { answered.search = true; }));
            v.keep(context.download.image(v, "http://127.0.0.1/promo.png", { .id = "lifetime" }, [&answered](const ImageOutcome&) { answered.picture = true; }));
            v.keep(context.director->buildCustom({ .moduleName = "part", .customId = "part", .group = &v }));
        });
        return view;
    };
}

void registerBorrower(TestApp& app, Answered& answered)
{
    app.context->api = std::make_unique<Api>(boxLinkServices(*app.context));
    registerStarter(app, borrower(answered));
    app.director().registry().customs["part"] = [&answered](AppContext& context, const Value&) {
        auto part = std::make_unique<View>(context);
        part->on(hook::autoClean, [&answered] { ++answered.partsCleaned; });
        return part;
    };
}

TEST(ViewLifetime, WhatAViewAskedOfOthersEndsWithTheViewHoweverItWent)
{
    for (const auto& ending : endings()) {
        SCOPED_TRACE(ending.name);
        TestApp app;
        Answered answered;
        registerBorrower(app, answered);
        ending.start(app);
        app.advance(50);
        ASSERT_EQ(app.http().sent().size(), 3u); // the reminder list, the probe, the picture

        ending.end(app);
        // The command and the picture were cancelled on the wire; the custom view went with it.
        EXPECT_TRUE(app.http().sentTo("/EPG/Reminders/getList").at(0)->cancelled);
        EXPECT_TRUE(app.http().sentTo("/promo.png").at(0)->cancelled);
        EXPECT_EQ(answered.partsCleaned, 1);
        EXPECT_EQ(app.director().customView("part"), nullptr);
        for (const auto* sent : app.http().pending())
            app.http().answer(sent->id, engine::ScriptedHttp::ok("{\"standby\":false}"));
        app.advance(13000); // past the search's 12 s

        EXPECT_FALSE(answered.command);
        EXPECT_FALSE(answered.probe);
        EXPECT_FALSE(answered.search);
        EXPECT_FALSE(answered.picture);
    }
}

TEST(ViewLifetime, ALiveViewGetsWhatItAskedForAndKeepsOnlyWhatStillRuns)
{
    TestApp app;
    Answered answered;
    registerBorrower(app, answered);
    app.director().openPopup({ .moduleName = "starter" });
    app.advance(50);
    for (const auto* sent : app.http().pending())
        app.http().answer(sent->id, engine::ScriptedHttp::ok("{\"standby\":false}"));
    app.advance(13000);
    EXPECT_TRUE(answered.command);
    EXPECT_TRUE(answered.probe);
    EXPECT_TRUE(answered.search);
    EXPECT_TRUE(answered.picture);
    // Of the five things it started, only the custom view it built still runs.
    EXPECT_EQ(app.director().topPopup()->keptCount(), 1u);
    EXPECT_EQ(answered.partsCleaned, 0);
}

TEST(ViewLifetime, TheToolkitsScrollAndTableViewsAViewKeepsEndWithItsLifetime)
{
    TestApp app;
    View view(*app.context);
    auto& scroll = view.keep(newScrollView(app.engine(), view));
    int built = 0;
    scroll.buildItem = [&built](int, double, double) { ++built; };
    scroll.removeItem = [](int) {};
    scroll.listSetup(1, 320, 50, 100, 40, 0, 0);
    auto& table = view.keep(newTableView(app.engine(), view, {}));
    table.insertRow();
    app.advance(20);
    ASSERT_TRUE(scroll.updateTimer.isActive());
    ASSERT_EQ(table.returnAllVisibleRows().size(), 1u);

    view.endLifetime();
    const int builtAtTheEnd = built;
    table.insertRow();
    app.advance(1000);
    EXPECT_FALSE(scroll.updateTimer.isActive());
    EXPECT_EQ(built, builtAtTheEnd);
    EXPECT_EQ(table.returnAllVisibleRows().size(), 1u);
}

}
