/*
 * Checks when, how far and for how long the details popup and the instruction hint move, on the
 * virtual clock. Motions cans the HTTP answers, open() raises the popup, and a test then gives
 * MotionWatch a property with its start value, end value, duration and starting time. The steps
 * within a test build on one another, so a page's resting place after one motion is the start
 * value of the next.
 */
#include "Fixture.h"

#include "app/libs/core/scroll.h"
#include "app/scenes/popups/audition.h"
#include "support/Motion.h"

using namespace kalvo;
using namespace details;
using namespace kalvo::testing::curve;
using engine::ScriptedHttp;
using kalvo::testing::MotionWatch;
using kalvo::testing::property;
using D = engine::DisplayObject;

namespace {

constexpr int64_t T = Details::now;

struct Motions : ::testing::Test {
    Details app;
    // Built from app's engine, so it has to stay declared after app: members are constructed in
    // this order and destroyed in reverse.
    MotionWatch watch { app.engine() };
    int closed = 0;

    Motions()
    {
        // Three back-to-back programmes around T. Teleexpress began 1800 s ago and has 900 s left,
        // so it is on air while the other two are still to come.
        const Value day = Value::array({
            { { "startTime", T - 1800 }, { "endTime", T + 900 }, { "name", "Teleexpress" } },
            { { "startTime", T + 900 }, { "endTime", T + 1200 }, { "name", "Pogoda" } },
            { { "startTime", T + 1200 }, { "endTime", T + 3600 }, { "name", "Film" } },
        });
        app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day.dump()));
        app.http().when("/EPG/Reminders/getList", ScriptedHttp::ok("[]"));
        app.http().when("/EPG/Timers/getList", ScriptedHttp::ok("[]"));
        app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
    }
    // Opens the popup for one channel on the screen named. A programme index goes with the
    // programme page, nullopt with the plain channel page. The reference comes from the director's
    // top popup, so it must not be used once that popup has closed.
    View& open(const char* screen, std::optional<int> index)
    {
        popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = index, .whatDay = 0, .channelName = "TVP 1", .whatScreen = screen };
        app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info), .callback = [this](const std::optional<Value>&) { ++closed; } });
        return *app.director().topPopup();
    }
    // The two pages: the channel page, then the programme page.
    static std::pair<ScrollView*, ScrollView*> pages(View& view)
    {
        // Relies on the order of the view's children, since nothing else tells the two scroll
        // views apart. Any count other than two gives a pair of nulls, which the caller has to
        // assert on before using it.
        std::vector<ScrollView*> found;
        for (auto& child : view.children()) {
            if (auto* page = dynamic_cast<ScrollView*>(child.get()))
                found.push_back(page);
        }
        return found.size() == 2 ? std::pair { found[0], found[1] } : std::pair<ScrollView*, ScrollView*> {};
    }
    // The status bar height differs between devices, so rows are located from here: 25 units
    // further down falls inside the first row.
    double headerHeight() { return 120 + app.context->settings.statusBarHeight; }
};

}

TEST_F(Motions, TheDetailsSlideInIn600msItsPagesIn300msAndItGoesIn300ms)
{
    // The slide starts 1 ms after opening, so the expected start is one past the time read before
    // open().
    double started = watch.now() + 1; // by autoStart
    View& view = open(popups::auditionScreen::audition, 2);
    watch.expect({ { "popup x", property(view, &D::x), -400, 0, 600, inOutQuad } }, started);
    auto [channel, programme] = pages(view);
    ASSERT_TRUE(channel && programme);
    ASSERT_EQ(programme->x, 0);

    // "powrót": the channel page comes in from the left, the programme page goes to the right.
    std::vector<engine::Text*> back;
    Details::collect<engine::Text>(view, back, [](engine::Text& t) { return t.text() == "powrót"; });
    ASSERT_EQ(back.size(), 1u);
    // Read just before the tap, because this motion starts with the tap itself and not 1 ms later.
    started = watch.now();
    app.tapOn(*back[0]);
    watch.expect({ { "channel page x", property(*channel, &D::x), -320, 0, 300, inOutQuad }, { "programme page x", property(*programme, &D::x), 0, 320, 300, inOutQuad } }, started);

    // A quick tap on the first row brings its programme in from the right.
    app.advance(1000);
    started = watch.now();
    app.tap(160, headerHeight() + 25);
    watch.expect({ { "channel page x", property(*channel, &D::x), 0, -320, 300, inOutQuad }, { "programme page x", property(*programme, &D::x), 320, 0, 300, inOutQuad } }, started);

    started = watch.now();
    app.director().firePopup(hook::closeScene);
    watch.expect({ { "popup x", property(view, &D::x), 0, -400, 300, inOutQuad, true } }, started);
    // The callback has to run exactly once over the whole test; moving between the pages must not
    // count as closing.
    EXPECT_EQ(closed, 1);
}

TEST_F(Motions, ARowHeldFor500msShowsItsOverlayFadingInOver200ms)
{
    open(popups::auditionScreen::channel, std::nullopt);
    app.advance(2000);
    const double y = headerHeight() + 25;
    app.t.down(160, y);
    // One millisecond short of the 500 ms hold: the overlay must not be there yet, and the single
    // millisecond advanced below has to bring it up.
    app.advance(499);
    View& view = *app.director().topPopup();
    // The overlay is recognised by its shape, a group of more than three children that is not
    // fully opaque. It is found only while fading, so the search has to run before the 200 ms are
    // over.
    auto overlays = [&] {
        std::vector<engine::Group*> found;
        Details::collect<engine::Group>(view, found, [](engine::Group& g) { return g.numChildren() > 3 && g.alpha < 1; });
        return found;
    };
    ASSERT_TRUE(overlays().empty());
    app.advance(1);
    const double started = watch.now();
    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 1u);
    watch.expect({ { "overlay alpha", property(*shown[0], &D::alpha), 0, 1, 200 } }, started);
    app.t.up(160, y);
}

TEST(InstructionMotion, TheHintRisesIn600msAfter300msAndSinksIn300ms)
{
    for (bool ios : { true, false }) {
        SCOPED_TRACE(ios ? "ios" : "android");
        Details app(ios ? kalvo::testing::iPhone() : kalvo::testing::android());
        MotionWatch watch(app.engine());
        int closed = 0;
        const double opened = watch.now();
        app.director().openPopup({ .moduleName = module::instruction, .params = { { "whatScreen", "remote" } }, .callback = [&](const std::optional<Value>&) { ++closed; } });
        View& view = *app.director().topPopup();
        // The hint group is known by its starting offset of 480, so it has to be looked up before
        // the clock moves it.
        engine::Group* group = nullptr;
        for (auto& child : view.children()) {
            if (auto* g = dynamic_cast<engine::Group*>(child.get()); g && g->y == 480)
                group = g;
        }
        ASSERT_TRUE(group);
        // Stops at 300 ms after opening, the last instant before the rise begins at 1 + 300 = 301.
        app.advance(1 + 300 - 1);
        EXPECT_EQ(group->y, 480); // it waits 300 ms after the start
        watch.expect({ { "hint y", property(*group, &D::y), 480, 0, 600, inOutQuad } }, opened + 1 + 300);

        // The hint now rests at 0, so the tap sends it the whole 480 back down, with no waiting
        // time this time.
        const double started = watch.now();
        app.tap(160, 400);
        watch.expect({ { "hint y", property(*group, &D::y), 0, 480, 300, inOutQuad, true } }, started);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(app.director().popupCount(), 0);
    }
}
