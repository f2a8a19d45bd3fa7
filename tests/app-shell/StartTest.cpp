/*
 * Drives the whole App on a TestEngine, whose clock, keys, files, alerts and HTTP replies the
 * tests control, and checks start-up, the back key, suspend and resume, the click sound and the
 * promo. Started builds both and swaps factories in the director's registry for views that record
 * what reaches them. Construction leaves the splash open; closing it lets the start go on to the
 * menu and the promo, so replacements and scripted replies have to be in place before that.
 */
#include "Fixture.h"

#include "app/App.h"
#include "app/core.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kalvo;
using kalvo::testing::device;
using nlohmann::json;

namespace {

// The app as start-up builds it, with test popups that close themselves on `closeScene`.
struct Started {
    explicit Started(engine::DeviceInfo info = device(engine::PlatformKind::ios))
        : test(engine::TestEngine::Options { .device = std::move(info) })
    {
        app = std::make_unique<App>(test.engine(), AppConfig {});
        // The remote's first-run instruction would be the top popup once the start is through.
        app->context().saveData.instructionSeen.remote = true;
        for (auto name : { "first", "second" }) {
            director().registry().popups[name] = [this, name](AppContext& context, const Value&) {
                auto view = std::make_unique<View>(context);
                // The name is recorded before the close, so the handler reads nothing captured
                // once closePopup has begun to end the view it belongs to.
                view->on(hook::closeScene, [this, name] { closed.push_back(name); director().closePopup(); });
                view->on(hook::manualResume, [this, name] { resumed.push_back(name); });
                return view;
            };
        }
    }
    // Members are destroyed in reverse order of declaration, so without this reset the recording
    // vectors would go before the App, whose views hold handlers that write to them.
    ~Started() { app.reset(); }

    // A menu that writes down its resets, and a promo popup that keeps its parameters.
    void withMenuAndPromo()
    {
        // Has to be set before the splash closes, since the menu is built during that call.
        director().registry().customs["menu"] = [this](AppContext& context, const Value&) {
            auto view = std::make_unique<View>(context);
            view->on("resetDownloadData", [this](const Value& force) { resets.push_back(force); });
            return view;
        };
        // Each build adds one entry, so the size of promos also counts how often the popup was
        // built.
        director().registry().popups["promo"] = [this](AppContext& context, const Value& params) {
            promos.push_back(params);
            return std::make_unique<View>(context);
        };
    }

    Director& director() { return *app->context().director; }
    engine::Engine& engine() { return test.engine(); }
    // Sends just the release and returns whether the key was taken. No time passes here, so
    // whatever the press delays needs an advance afterwards.
    bool pressBack() { return engine().system().postKey({ .keyName = "back", .phase = engine::KeyPhase::up }); }
    void closeSplash()
    {
        // Expects the splash alone, as right after construction: the count goes from 1 to 0. Once
        // a few milliseconds have passed, the options popup lies on top and would be closed in its
        // place.
        director().closePopup();
        ASSERT_EQ(director().popupCount(), 0);
    }

    engine::TestEngine test;
    std::unique_ptr<App> app;
    std::vector<std::string> closed;
    std::vector<std::string> resumed;
    std::vector<Value> resets;
    std::vector<Value> promos;
};

// Gives a moment in January 2026 in the current time zone, so the zone has to be set before the
// call. localTime(16, 0, 1) is one minute past midnight on the 16th.
double localTime(int day, int hour, int minute)
{
    std::tm tm {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value leaves it to the conversion to find out whether summer time applies.
    tm.tm_isdst = -1;
    return static_cast<double>(engine::fromLocalTime(tm));
}

}

TEST(Start, BuildsTheLayersAndOpensTheSplash)
{
    Started s;
    auto& context = s.app->context();
    EXPECT_EQ(context.analytics.applicationKey(), context.config.analyticsKeyIos);
    EXPECT_EQ(context.settings.statusBarHeight, 20);
    EXPECT_EQ(s.engine().sound().loaded, std::vector<std::string> { "Audio/Tock.wav" });

    auto& core = s.app->core();
    auto& stage = s.engine().stage();
    // Asserted, because the child indices below need five children. Later children are drawn over
    // earlier ones, so this order keeps popups above the menus and the menus above the scene.
    ASSERT_EQ(stage.numChildren(), 5u);
    EXPECT_EQ(&stage.child(0), &core.backgroundLayer());
    EXPECT_EQ(&stage.child(1), &core.sceneLayer());
    EXPECT_EQ(&stage.child(2), &core.menuLayer());
    EXPECT_EQ(&stage.child(3), &core.subMenuLayer());
    EXPECT_EQ(&stage.child(4), &core.popupLayer());

    ASSERT_EQ(s.director().popupCount(), 1);
    EXPECT_EQ(s.director().topPopup()->parent(), &core.popupLayer());
    s.test.advance(5);
    // The splash opens the options popup in start-up mode over itself, with the opening effect.
    ASSERT_EQ(s.director().popupCount(), 2);
    EXPECT_NE(s.director().customView("loader"), nullptr);
    // Five milliseconds in, the opening effect still has the popup displaced to the right.
    EXPECT_GT(s.director().topPopup()->x, 0);

    // First run: nothing is written before the first save.
    EXPECT_FALSE(std::filesystem::exists(s.engine().files().path("data.js", engine::BaseDir::documents)));

    // The back key closes the options popup, the splash follows, and the start goes on.
    EXPECT_TRUE(s.pressBack());
    s.test.advance(1000);
    EXPECT_EQ(s.director().popupCount(), 0);
    EXPECT_TRUE(s.engine().console().contains("-- Director: build custom: menu"));
}

TEST(Start, OtherPlatformsUseTheOtherAnalyticsKey)
{
    Started s(device(engine::PlatformKind::android, "Nexus One"));
    EXPECT_EQ(s.app->context().analytics.applicationKey(), s.app->context().config.analyticsKeyOther);
    EXPECT_EQ(s.app->context().settings.statusBarHeight, 0);
}

TEST(Start, LoadsTheSavedStateFromDataJs)
{
    engine::TestEngine test;
    // Written before the App is constructed, as start-up reads it. The temporary stream closes at
    // the end of this statement, so the text is on disk by then.
    std::ofstream(test->files().path("data.js", engine::BaseDir::documents)) << R"({"soundIsOn": false})";
    App app(test.engine(), {});
    EXPECT_FALSE(app.context().saveData.soundIsOn);
    std::ifstream in(test->files().path("data.js", engine::BaseDir::documents));
    // The seeded text has no stbList, so finding it shows that start-up wrote the state back with
    // more fields than it read.
    EXPECT_TRUE(json::parse(in).contains("stbList"));
}

TEST(BackKey, ClosesTheTopPopupOnePressAtATime)
{
    Started s;
    s.closeSplash();
    s.director().openPopup({ .moduleName = "first" });
    s.director().openPopup({ .moduleName = "second" });
    EXPECT_TRUE(s.pressBack());
    EXPECT_EQ(s.closed, std::vector<std::string> { "second" });
    EXPECT_EQ(s.director().popupCount(), 1);
    EXPECT_TRUE(s.pressBack());
    EXPECT_EQ(s.closed, (std::vector<std::string> { "second", "first" }));
    EXPECT_EQ(s.director().popupCount(), 0);
    // Waits past the 100 ms after which the question about leaving would appear, to show that
    // neither press asked it.
    s.test.advance(200);
    EXPECT_TRUE(s.engine().native().alerts().empty());
}

TEST(BackKey, WithoutPopupsAsksWhetherToLeave)
{
    Started s;
    s.closeSplash();
    EXPECT_TRUE(s.pressBack());
    EXPECT_TRUE(s.pressBack()); // one question, however often it is pressed
    // The question is due 100 ms after the press: nothing at 99, one alert at 100.
    s.test.advance(99);
    EXPECT_TRUE(s.engine().native().alerts().empty());
    s.test.advance(1);
    auto alerts = s.engine().native().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Kalvo Player Pilot");
    EXPECT_EQ(alerts[0].message, "Czy chcesz wyjść z aplikacji?");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Tak", "Nie" }));

    // Buttons are numbered from 1, so 2 is "Nie" and 1 is "Tak".
    s.engine().native().pressAlertButton(2);
    EXPECT_FALSE(s.engine().system().exitRequested);
    EXPECT_TRUE(s.engine().native().alerts().empty());

    // Asking again after "Nie" shows that the block on repeated questions ends with the answer.
    s.pressBack();
    s.test.advance(100);
    s.engine().native().pressAlertButton(1);
    EXPECT_TRUE(s.engine().system().exitRequested);
}

TEST(BackKey, OnlyTheReleaseOfTheBackKeyIsHandled)
{
    Started s;
    EXPECT_FALSE(s.engine().system().postKey({ .keyName = "back", .phase = engine::KeyPhase::down }));
    EXPECT_FALSE(s.engine().system().postKey({ .keyName = "volumeUp", .phase = engine::KeyPhase::up }));
    // The splash has no closeScene: the key is taken and nothing happens.
    EXPECT_TRUE(s.pressBack());
    EXPECT_EQ(s.director().popupCount(), 1);
}

TEST(Lifecycle, SuspendSavesAndResumeReachesTheTopPopup)
{
    Started s;
    s.director().openPopup({ .moduleName = "first" });
    s.app->context().saveData.soundIsOn = false;
    s.engine().system().post(engine::SystemEvent::applicationSuspend);
    // Read without advancing the clock, so the save has to be finished when the suspend event
    // returns.
    std::ifstream in(s.engine().files().path("data.js", engine::BaseDir::documents));
    EXPECT_EQ(json::parse(in)["soundIsOn"], false);

    s.engine().system().post(engine::SystemEvent::applicationResume);
    EXPECT_EQ(s.resumed, std::vector<std::string> { "first" });
    EXPECT_TRUE(s.engine().console().contains("Director: firePopup: functionName: manualResume"));
}

TEST(Sound, ClicksOnlyWhileSoundIsOn)
{
    Started s;
    auto& context = s.app->context();
    context.playSound();
    EXPECT_EQ(s.engine().sound().played, std::vector<std::string> { "Audio/Tock.wav" });
    EXPECT_TRUE(s.engine().console().contains("Sound Button"));
    context.saveData.soundIsOn = false;
    context.playSound();
    EXPECT_EQ(s.engine().sound().played.size(), 1u);
}

TEST(Start, TheContinuationBuildsTheMenuAndShowsThePromoLater)
{
    Started s;
    s.withMenuAndPromo();
    const json promo = {
        { "id", "winter" }, { "isActive", true }, { "startDate", { { "month", 1 }, { "day", 1 } } }, { "endDate", { { "month", 12 }, { "day", 31 } } },
        { "imageUrl", "http://cdn/winter.png" }, { "action", { { "url", { { "isActive", true }, { "target", "http://kalvo.example/zima" } } } } },
    };
    // Scripted before the splash closes, because the continuation requests this document.
    // promo_list names the ids, and each id is a key of the same document.
    s.test.http().when("kalvoPadPromo.json", engine::ScriptedHttp::ok(json({ { "promo_list", { "winter" } }, { "winter", promo } }).dump()));
    s.closeSplash();
    ASSERT_NE(s.director().customView("menu"), nullptr);
    EXPECT_EQ(s.director().customView("menu")->parent(), &s.app->core().menuLayer());

    s.test.advance(299);
    EXPECT_TRUE(s.promos.empty());
    s.test.advance(2);
    ASSERT_EQ(s.promos.size(), 1u);
    EXPECT_EQ(s.promos[0]["id"], "winter");
    EXPECT_EQ(s.promos[0]["imageUrl"], "http://cdn/winter.png");
    EXPECT_EQ(s.promos[0]["action"]["url"]["target"], "http://kalvo.example/zima");
    // The document gives no zap action, so the parameters carry one that is switched off.
    EXPECT_EQ(s.promos[0]["action"]["zap"]["isActive"], false);
}

TEST(Start, AMissingPromoDocumentIsOnlyWritten)
{
    Started s;
    s.withMenuAndPromo();
    s.test.http().when("kalvoPadPromo.json", engine::ScriptedHttp::ok("<html>"));
    s.closeSplash();
    // Runs past the 300 ms a valid promo would wait, so an empty list means none is still to come.
    s.test.advance(500);
    EXPECT_TRUE(s.engine().console().contains("Get Promo: download error"));
    EXPECT_TRUE(s.promos.empty());
}

TEST(Lifecycle, ResumeAfterTheNextMidnightResetsTheProgrammeData)
{
    engine::setTimeZone("Europe/Warsaw");
    Started s;
    s.withMenuAndPromo();
    // Set before the splash closes, so the start goes on at 23:50 on the 15th, with midnight ten
    // minutes away.
    s.test.setWallTime(localTime(15, 23, 50));
    s.closeSplash();

    s.test.setWallTime(localTime(15, 23, 59));
    s.engine().system().post(engine::SystemEvent::applicationResume);
    EXPECT_TRUE(s.engine().console().contains("the same day"));
    EXPECT_TRUE(s.resets.empty());
    EXPECT_FALSE(s.test.http().sentTo("/Main/State/get").empty());

    // Two minutes after the previous resume but on a new date: the calendar day decides, not the
    // time elapsed.
    s.test.setWallTime(localTime(16, 0, 1));
    s.engine().system().post(engine::SystemEvent::applicationResume);
    EXPECT_TRUE(s.engine().console().contains("It's next day"));
    EXPECT_EQ(s.resets, std::vector<Value> { Value(true) });
}

TEST(Start, APromoThatArrivesAfterAnotherPopupOpenedOpensOnTopOfIt300msLater)
{
    Started s;
    s.withMenuAndPromo();
    const json promo = {
        { "id", "spring" }, { "isActive", true }, { "startDate", { { "month", 1 }, { "day", 1 } } }, { "endDate", { { "month", 12 }, { "day", 31 } } },
        { "imageUrl", "http://cdn/spring.png" },
    };
    // The document is slow: the user opens a popup of the app before it arrives.
    s.test.http().when("kalvoPadPromo.json", engine::ScriptedHttp::ok(json({ { "promo_list", { "spring" } }, { "spring", promo } }).dump(), 1000));
    s.closeSplash();
    s.test.advance(200);
    s.director().openPopup({ .moduleName = "first" });
    // The reply comes at 200 + 800 = 1000 ms and the delay counts from there, so at 1299 ms the
    // promo still waits; the next advance reaches 1301.
    s.test.advance(800 + 299);
    EXPECT_TRUE(s.promos.empty());
    EXPECT_EQ(s.director().popupCount(), 1);
    s.test.advance(2);
    ASSERT_EQ(s.promos.size(), 1u);
    EXPECT_EQ(s.director().popupCount(), 2);
    // Positions count from 1 at the bottom. The promo view has no closeScene handler, so having
    // one identifies "first".
    EXPECT_EQ(s.director().popupAt(1)->has(hook::closeScene), true); // "first" stays beneath
}

TEST(Lifecycle, AResumeWithNoPopupOpenAndNoRemoteShownOnlyChecksTheDayAndTheBox)
{
    Started s;
    s.withMenuAndPromo();
    s.closeSplash();
    s.director().destroyCustom("remote_menu");
    ASSERT_EQ(s.director().customView("remote_menu"), nullptr);
    // Start-up may have read the state already, so the check below is for one read more than this,
    // not for a fixed total.
    const size_t stateReads = s.test.http().sentTo("/Main/State/get").size();
    s.engine().system().post(engine::SystemEvent::applicationResume);
    s.test.advance(10);
    EXPECT_TRUE(s.engine().console().contains("the same day"));
    EXPECT_EQ(s.test.http().sentTo("/Main/State/get").size(), stateReads + 1);
    EXPECT_EQ(s.director().popupCount(), 0);
}
