/*
 * Opens the promo popup through the director with scripted HTTP in place of the network and checks
 * what it leaves behind. The fixture names an active box and serves a real PNG for the default
 * picture; a test then builds the popup's parameters, opens it and moves the clock by hand.
 * Results are read from the opened URLs, the requests sent to the box, the saved showings, the
 * analytics events and the number of popups. Timings are exact, so a changed animation length
 * breaks the closing tests.
 */
#include "StartFixture.h"

#include "app/scenes/popups/promo.h"

#include <fstream>
#include <functional>

using namespace start;
using kalvo::Value;

namespace {

struct Actions {
    bool url = false, zap = false, app = false;
};

// All three actions carry a target even when inactive, so an action wrongly taken would show up by
// its own URL, keys or app id.
Value promo(const std::string& id, Actions active, const std::string& imageUrl = "http://cdn.example/promo.png")
{
    auto action = [](bool on, const std::string& target) { return Value { { "isActive", on }, { "target", target } }; };
    return { { "id", id }, { "imageUrl", imageUrl },
        { "action", { { "url", action(active.url, "http://kalvo.example/zima") }, { "zap", action(active.zap, "105") }, { "app", action(active.app, "pl.kalvo.wideoteka") } } } };
}

struct PromoPopupTest : StartTest {
    PromoPopupTest()
    {
        saved().stbActive = "10.0.0.5";
        app.context->api->setStbId("10.0.0.5");
        app.http().when("cdn.example/promo.png", engine::ScriptedHttp::ok(pngBytes()));
        app.engine().analytics().init("KPPTEST0000000000000");
    }
    bool logged(const std::string& event)
    {
        const auto& events = app.engine().analytics().events;
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    static std::string pngBytes()
    {
        std::ifstream in(std::filesystem::path(KALVO_ASSETS) / "art/options/loader.png", std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }
    // The 700 ms cover the picture's loading and the opening, and a promo whose picture fails at
    // once is already gone when this returns.
    void open(const Value& params)
    {
        app.director().openPopup({ .moduleName = kalvo::module::promo, .params = params });
        app.advance(700);
    }
    std::vector<std::string> keysSent()
    {
        std::vector<std::string> keys;
        // The key has to be the last parameter of the URL, since everything after "key=" is taken.
        // Zap target "105" thus reads back as "1", "0", "5", in sending order.
        for (const auto* sent : app.http().sentTo("/RemoteControl/KeyHandling/sendKey"))
            keys.push_back(sent->request.url.substr(sent->request.url.find("key=") + 4));
        return keys;
    }
};

}

TEST_F(PromoPopupTest, TheFirstActiveActionOfUrlZapAndAppIsTaken)
{
    struct Case {
        Actions active;
        std::vector<std::string> urls;
        std::vector<std::string> keys;
        bool appOpened;
        bool closes;
    };
    const Case cases[] = {
        { { .url = true, .zap = true, .app = true }, { "http://kalvo.example/zima" }, {}, false, false },
        { { .zap = true, .app = true }, {}, { "1", "0", "5" }, false, true },
        { { .app = true }, {}, {}, true, true },
        { {}, {}, {}, false, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Clears only the log of requests; the picture's rule from the constructor stays and
        // serves every case.
        app.http().clearLog();
        app.engine().system().openedUrls.clear();
        // Showings are saved by id, so each case gets a fresh one. The trace holds the number
        // before the increment: trace 0 is "promo1".
        const std::string id = "promo" + std::to_string(++n);
        open(promo(id, c.active));
        ASSERT_EQ(app.director().popupCount(), 1);
        EXPECT_EQ(saved().ads[id].seenCount, 0); // on screen: the showing counts
        app.tap(160, 300);
        app.advance(1000);
        EXPECT_EQ(app.engine().system().openedUrls, c.urls);
        EXPECT_EQ(keysSent(), c.keys);
        EXPECT_EQ(!app.http().sentTo("/Applications/Lifecycle/open?appId=pl.kalvo.wideoteka").empty(), c.appOpened);
        EXPECT_EQ(app.director().popupCount(), c.closes ? 0 : 1);
        EXPECT_TRUE(logged("Promo: " + id));
        // The URL case and the one without an action leave the promo open, which would spoil the
        // next case's count of one.
        app.director().removeAll();
    }
}

TEST_F(PromoPopupTest, TheCloseButtonClosesOnceWithTheAnimation)
{
    open(promo("winter", {}));
    app.tap(50, 45);
    // Lands while the closing move still runs, so it must not start a second close; the two events
    // below would tell of one.
    app.tap(50, 45);
    app.advance(150); // half way down
    EXPECT_EQ(app.director().popupCount(), 1);
    app.advance(200);
    EXPECT_EQ(app.director().popupCount(), 0);
    EXPECT_FALSE(app.logged("popup closing did not finish yet"));
    EXPECT_FALSE(app.logged("No popup to close"));
}

TEST_F(PromoPopupTest, APictureThatFailsClosesAtOnceAndCountsNoShowing)
{
    app.http().when("cdn.example/broken.png", engine::ScriptedHttp::reply(404, "no"));
    open(promo("broken", { .zap = true }, "http://cdn.example/broken.png"));
    EXPECT_EQ(app.director().popupCount(), 0);
    // Looked up with count, because indexing would itself add the entry.
    EXPECT_EQ(saved().ads.count("broken"), 0u);
    open(promo("nokind", { .zap = true }, "http://cdn.example/picture"));
    EXPECT_EQ(app.director().popupCount(), 0);
    // Zap was active in both promos, yet a failed picture closes without running the action.
    EXPECT_TRUE(keysSent().empty());
}

// The promo closes itself, not whatever popup opened over it meanwhile: once its closing move
// has ended (300 ms), and when its picture fails (100 ms on).
TEST_F(PromoPopupTest, ClosesItselfOnlyWhateverOpenedAboveIt)
{
    struct Case {
        const char* name; // the promo's id too
        const char* pictureUrl;
        std::function<void()> close;
        double stillOpenMs; // the promo is still open this long after `close`, and closed 40 ms later
    };
    // Each pair of checks brackets the close: 280 and 320 ms around the 300 ms move, 80 and 120 ms
    // around the reply due at 100. No rule answers late.png, so its request waits until the case
    // replies to it.
    const Case cases[] = {
        { "closing-move-ended", "http://cdn.example/promo.png", [this] { app.tap(50, 45); }, 280 },
        { "picture-failed", "http://cdn.example/late.png", [this] { app.http().answer(app.http().sentTo("late.png").at(0)->id, engine::ScriptedHttp::reply(404, "no", 100)); }, 80 },
    };
    auto& director = app.director();
    // A bare view without a closeScene hook, which is how the last check tells it from the promo.
    director.registry().popups["cover"] = [](kalvo::AppContext& context, const Value&) { return std::make_unique<kalvo::View>(context); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(promo(c.name, {}, c.pictureUrl));
        c.close();
        director.openPopup({ .moduleName = "cover" });
        app.advance(c.stillOpenMs);
        ASSERT_EQ(director.popupCount(), 2);
        app.advance(40);
        ASSERT_EQ(director.popupCount(), 1);
        EXPECT_TRUE(director.topPopup()->isTop);
        EXPECT_FALSE(director.topPopup()->has(kalvo::hook::closeScene)); // the cover, not the promo
        director.closePopup();
        app.advance(1);
    }
}
