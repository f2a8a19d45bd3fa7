/*
 * Checks the remote's bottom bar: when its keys send, how often it reads the box's state back and
 * what it then shows. Bar sets the box's replies before it shows the remote, and its helpers find
 * the bar's parts by what they draw: a rectangle's width, a picture's file or a sprite's sequence.
 * The tests touch the points found this way and compare the requests and looks, moving the clock
 * by small steps so that replies arrive and the keys waiting for them go out.
 */
#include "RemoteApp.h"

#include "app/scenes/remote.h"
#include "engine/display/Image.h"

using namespace kalvo;
using remotetest::RemoteApp;
using Texts = std::vector<std::string>;

namespace {

// The remote shown, its bar started with the box's replies to its first reads.
struct Bar : RemoteApp {
    explicit Bar(std::string volume = R"({"volume":30,"muted":false})", std::string state = R"({"standby":false})")
    {
        // Both replies must be in place before showRemote(), which runs the clock and so lets the
        // bar's first reads be answered.
        answerVolume(std::move(volume));
        http().when("/Main/State/get", engine::ScriptedHttp::ok(std::move(state)));
        showRemote();
    }

    // The read-out's segments, left to right: how many are lit (opacity 1) and how many dimmed.
    std::vector<double> segments()
    {
        std::vector<double> alphas;
        for (auto& child : bar()->children()) {
            // A width of 10 tells the segments from the bar's other rectangles. A change of that
            // width in the bar would leave this list empty.
            if (child->kind() == engine::ObjectKind::Rect && child->contentBounds().width() == 10)
                alphas.push_back(child->alpha);
        }
        return alphas;
    }
    int lit()
    {
        int n = 0;
        for (double alpha : segments())
            n += alpha == 1;
        return n;
    }
    std::string look(const std::string& toggle)
    {
        for (auto& child : bar()->children()) {
            // The underscore keeps a name from matching a longer one that merely begins with it.
            // With no match the result is an empty string, which fails the caller's comparison.
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get()); sprite && sprite->sequence().starts_with(toggle + "_"))
                return sprite->sequence();
        }
        return {};
    }
    engine::Point keyAt(const std::string& picture)
    {
        for (auto& child : bar()->children()) {
            if (auto* image = dynamic_cast<engine::Image*>(child.get()); image && image->picture().source().ends_with(picture))
                return centre(*image);
        }
        // ASSERT macros need a void function, so a missing key is recorded as a failure here and
        // the test goes on with a default point.
        ADD_FAILURE() << picture;
        return {};
    }
    engine::Point toggleAt(const std::string& toggle)
    {
        for (auto& child : bar()->children()) {
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child.get()); sprite && sprite->sequence().starts_with(toggle + "_"))
                return centre(*sprite);
        }
        ADD_FAILURE() << toggle;
        return {};
    }
};

}

TEST(BottomBar, AVolumeKeyHeldFor2point2SecondsSendsTwoStepsAt1500And2000AndTwoOnRelease)
{
    Bar app;
    const engine::Point up = app.keyAt("art/remote/volume-up.png");
    app.forget();
    app.t.down(up.x, up.y);
    // One millisecond short of the first repeat, to pin the 1500 ms from below. The 499 ms further
    // down does the same for the second repeat at 2000.
    app.advance(1499);
    EXPECT_TRUE(app.keys().empty());
    app.advance(1);
    EXPECT_EQ(app.keys(), (Texts { "volume_up", "volume_up" }));
    app.advance(499);
    EXPECT_EQ(app.keys().size(), 2u);
    app.advance(1);
    EXPECT_EQ(app.keys().size(), 4u);
    app.advance(200);
    // Released at 2200 ms, before another 500 ms interval is over. The steps at 1500, 2000 and on
    // release make 3 x 2 = 6 keys.
    app.t.up(up.x, up.y);
    app.advance(1); // the second key of a step follows the first's reply
    EXPECT_EQ(app.keys(), Texts(6, "volume_up"));
    app.advance(1000); // the repeat stopped with the finger
    EXPECT_EQ(app.keys().size(), 6u);
    EXPECT_EQ(app.volumeReads(), 6u); // one after each reply
    // The click belongs to the touch, not to the steps: three steps, one sound.
    EXPECT_EQ(app.t->sound().played.size(), 1u);
}

TEST(BottomBar, AShortTapOnVolumeDownSendsOneStepOfTwoKeysOnRelease)
{
    Bar app;
    const engine::Point down = app.keyAt("art/remote/volume-down.png");
    app.forget();
    app.t.down(down.x, down.y);
    EXPECT_TRUE(app.keys().empty());
    app.advance(100);
    // Far short of 1500 ms, so no repeat has run and the release alone accounts for the two keys.
    app.t.up(down.x, down.y);
    app.advance(1);
    EXPECT_EQ(app.keys(), (Texts { "volume_down", "volume_down" }));
    EXPECT_EQ(app.volumeReads(), 2u);
}

TEST(BottomBar, TheReadOutFollowsTheBoxsVolumeReply)
{
    struct Case {
        const char* body;
        int lit;
        const char* mute;
    };
    // The lit count is a tenth of the volume, rounded with halves going up: 45 gives 5, 55 gives 6
    // and 4 gives 0. A reply without "muted" counts as not muted. A reply without a usable volume
    // leaves the starting look, ten lit and mute off.
    for (const Case& c : {
             Case { R"({"volume":45,"muted":false})", 5, "mute_0" },
             Case { R"({"volume":100,"muted":true})", 10, "mute_1" },
             Case { R"({"volume":4,"muted":false})", 0, "mute_0" },
             Case { R"({"volume":55})", 6, "mute_0" },
             Case { R"({"muted":true})", 10, "mute_0" }, // no volume: nothing changes, mute included
             Case { "not json", 10, "mute_0" },
             Case { "", 10, "mute_0" },
         }) {
        SCOPED_TRACE(c.body);
        Bar bar(c.body);
        bar.advance(1);
        EXPECT_EQ(bar.volumeReads(), 1u);
        ASSERT_EQ(bar.segments().size(), 10u);
        EXPECT_EQ(bar.lit(), c.lit);
        for (double alpha : bar.segments())
            EXPECT_TRUE(alpha == 1 || alpha == 0.2) << alpha;
        EXPECT_EQ(bar.look("mute"), c.mute);
    }
}

TEST(BottomBar, AVolumeSwipeReadsTheVolumeBackAsTheKeysDo)
{
    Bar app;
    // Lets the first read's reply, volume 30, reach the read-out before the scripted reply
    // changes.
    app.advance(1);
    EXPECT_EQ(app.lit(), 3);
    // The bar learns of 60 only by reading again, so six lit segments prove that the swipe's keys
    // led to a read.
    app.answerVolume(R"({"volume":60,"muted":false})");
    app.forget();
    // 150 to the right on empty space, well beyond the 100 that decides a swipe.
    app.drag(10, 200, 160, 200, 300);
    app.advance(1);
    EXPECT_EQ(app.keys(), (Texts { "volume_up", "volume_up" }));
    EXPECT_EQ(app.volumeReads(), 2u); // one after each reply
    EXPECT_EQ(app.lit(), 6);
}

TEST(BottomBar, TheStandbyKeyShowsTheBoxsState)
{
    // on_off_1 is the look of a box that is on. An object without "standby" counts as on, while a
    // reply that is not JSON shows the standby look.
    for (auto [body, look] : std::vector<std::pair<std::string, std::string>> {
             { R"({"standby":false})", "on_off_1" }, { R"({"standby":true})", "on_off_0" }, { "{}", "on_off_1" }, { "not json", "on_off_0" } }) {
        SCOPED_TRACE(body);
        Bar bar(R"({"volume":30,"muted":false})", body);
        bar.advance(1);
        EXPECT_EQ(bar.look("on_off"), look);
    }
}

TEST(BottomBar, ToggleKeysSendOnTouchAndLookPressedUntilReleased)
{
    Bar app;
    app.advance(1);
    // Leaves the d-pad first. Otherwise finding "left" after the menu key would prove nothing.
    scenes::changeContent(app.director(), "rec");
    app.advance(5);
    const engine::Point menu = app.toggleAt("menu");
    app.forget();
    app.t.down(menu.x, menu.y);
    // Checked before the clock moves: the key goes out with the touch itself, unlike the volume
    // keys and back.
    EXPECT_EQ(app.keys(), Texts { "menu" });
    EXPECT_EQ(app.look("menu"), "menu_1");
    app.t.up(menu.x, menu.y);
    app.advance(5);
    EXPECT_EQ(app.look("menu"), "menu_0");
    EXPECT_NE(RemoteApp::named(app.pad(), "left"), nullptr); // back on the d-pad

    // Mute: the reply brings a fresh read; the lasting look is the box's, even while held.
    app.answerVolume(R"({"volume":30,"muted":true})");
    const engine::Point mute = app.toggleAt("mute");
    app.forget();
    app.t.down(mute.x, mute.y);
    // The pressed look comes at once, before any reply. After the release it stays, because the
    // box has answered that it is muted, whereas the menu key falls back to menu_0.
    EXPECT_EQ(app.look("mute"), "mute_1");
    app.advance(1);
    EXPECT_EQ(app.volumeReads(), 1u);
    app.t.up(mute.x, mute.y);
    EXPECT_EQ(app.look("mute"), "mute_1");

    // Standby: its reply reads the state and the volume again.
    const engine::Point power = app.toggleAt("on_off");
    // Clears the reads made so far, so that the single state read and volume read below are those
    // that follow the standby key.
    app.forget();
    app.tap(power.x, power.y);
    app.advance(1);
    EXPECT_EQ(app.keys(), Texts { "on_off" });
    EXPECT_EQ(app.http().sentTo("/Main/State/get").size(), 1u);
    EXPECT_EQ(app.volumeReads(), 1u);
}

TEST(BottomBar, ColourKeysSendOnTouchAndBackOnRelease)
{
    Bar app;
    // Back is a plain picture without a pressed sequence, so it is found by its file, and red by
    // its sequence.
    const engine::Point back = app.keyAt("art/remote/back-icon.png");
    app.forget();
    app.t.down(back.x, back.y);
    EXPECT_TRUE(app.keys().empty());
    app.t.up(back.x, back.y);
    EXPECT_EQ(app.keys(), Texts { "back" });
    // The finger moves on to the next key (which would wait for the one before it).
    app.t.advance(100);

    const engine::Point red = app.toggleAt("red");
    app.forget();
    app.t.down(red.x, red.y);
    EXPECT_EQ(app.keys(), Texts { "red" });
    EXPECT_EQ(app.look("red"), "red_1");
    app.t.up(red.x, red.y);
    EXPECT_EQ(app.look("red"), "red_0");
}
