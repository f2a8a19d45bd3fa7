/*
 * Drives the director through scene, popup and custom changes and checks the outcome in the hook
 * journal, the engine's groups and the console log. The tests build a Stage, whose constructor
 * registers journal-writing modules and assigns the groups, then call the director and move the
 * fixture's clock on with s.t.advance. The clock matters because a new view's autoStart and the
 * native effects come later than the call that causes them, while cleaning, pausing, resuming and
 * effect-free closing happen inside the call. A check placed before or after an advance therefore
 * tests different things.
 */
#include "Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalvo;
using kalvo::testing::device;
using kalvo::testing::Shell;

namespace {

// Scene modules that write every hook they receive, as "<module>.<hook>", into one journal.
struct Journal {
    // Kept in the order the hooks ran, so a test can compare the whole list to prove a sequence.
    std::vector<std::string> entries;
    // An entry has to match whole: "p1.new" does not count "p1.new {"n":1}", which a module built
    // with params writes.
    int count(const std::string& entry) const { return static_cast<int>(std::count(entries.begin(), entries.end(), entry)); }
    bool has(const std::string& entry) const { return count(entry) > 0; }
};

// The returned factory, and the hooks it sets, hold the journal by reference, so the journal has
// to outlive the views. Without autoClean the hook is not registered at all, which lets a test see
// how the director treats a view that lacks it.
ViewFactory recorder(Journal& journal, std::string name, bool withAutoClean = true)
{
    return [&journal, name, withAutoClean](AppContext& context, const Value& params) {
        auto view = std::make_unique<View>(context);
        // Null params add nothing, so a plain build reads "a.new", while { "whatDay": 1 } reads
        // "a.new {"whatDay":1}".
        journal.entries.push_back(name + ".new" + (params.is_null() ? "" : " " + params.dump()));
        for (auto hook : { hook::autoStart, hook::autoClean, hook::pause, hook::resume, hook::nativeEffectFinished }) {
            if (hook == hook::autoClean && !withAutoClean)
                continue;
            view->on(hook, [&journal, name, hook] { journal.entries.push_back(name + "." + std::string(hook)); });
        }
        // Gives back its argument, so one by-name call shows that both the value passed in and the
        // result make it through the director.
        view->on("echo", [](const Value& v) { return v; });
        return view;
    };
}

struct Stage : Shell {
    explicit Stage(engine::DeviceInfo info = device(engine::PlatformKind::ios))
        : Shell(std::move(info))
    {
        auto& stage = engine().stage();
        screens = &stage.add<engine::Group>();
        popups = &stage.add<engine::Group>();
        subMenu = &stage.add<engine::Group>();
        auto& registry = director().registry();
        // Screens and customs share these names, so an entry such as "a.new" does not tell which
        // of the two was built.
        for (auto name : { "a", "b", "c" }) {
            registry.screens[name] = recorder(journal, name);
            registry.customs[name] = recorder(journal, name);
        }
        registry.screens["plain"] = recorder(journal, "plain", false);
        // More popups than the ten views the director keeps alive, so that the recycling test can
        // go past that number.
        for (int i = 1; i <= 12; ++i)
            registry.popups["p" + std::to_string(i)] = recorder(journal, "p" + std::to_string(i));
        // Only the id "subMenu" gets a group here. Customs with another id need a group in their
        // own options to be shown.
        director().assignGroups({ .sceneGroup = screens, .popupGroup = popups, .custom = AssignGroups::Custom { subMenu, "subMenu" } });
    }
    // The views clean up into the journal, so they go first.
    ~Stage() { context.reset(); }
    double width() { return engine().display().contentWidth(); }

    // Members of Stage are destroyed before those of Shell, where the context lives. Without the
    // reset in the destructor, the views would write their last hooks into a journal already gone.
    Journal journal;
    engine::Group* screens;
    engine::Group* popups;
    engine::Group* subMenu;
};

}

TEST(Director, AssignsGroupsAndLogsEach)
{
    Stage s;
    EXPECT_TRUE(s.logged("-- Director: Scene group assigned"));
    EXPECT_TRUE(s.logged("-- Director: Popup group assigned"));
    EXPECT_TRUE(s.logged("-- Director: Custom group assigned\tsubMenu"));
    EXPECT_FALSE(s.logged("-- Director: assignGroup custom fail"));
    // Two ways to leave the custom group out: an id with a null group, and no custom at all. Both
    // are logged, even when a valid scene group comes along.
    for (const auto& incomplete : { AssignGroups { .custom = AssignGroups::Custom { nullptr, "menu" } }, AssignGroups { .sceneGroup = s.screens } }) {
        // Drops the lines of the previous round, so the match below can only come from this call.
        s.engine().console().lines.clear();
        s.director().assignGroups(incomplete);
        EXPECT_TRUE(s.logged("-- Director: assignGroup custom fail"));
    }
}

TEST(Director, ChangeSceneWithinOneMillisecondCancelsTheFirstStart)
{
    Stage s;
    s.director().changeScene({ .moduleName = "a", .params = { { "whatDay", 1 } } });
    // The clock has not moved since the first change, so the start of "a" is still waiting when
    // "b" replaces it. It must be cancelled, or a cleaned view would be started 5 ms later.
    s.director().changeScene({ .moduleName = "b" });
    s.t.advance(5);
    EXPECT_FALSE(s.journal.has("a.autoStart"));
    EXPECT_TRUE(s.journal.has("a.autoClean"));
    EXPECT_EQ(s.journal.count("b.autoStart"), 1);
    EXPECT_EQ(s.journal.entries.front(), "a.new {\"whatDay\":1}");
    EXPECT_EQ(s.director().currentSceneName(), "b");
    EXPECT_EQ(s.screens->numChildren(), 1u);

    // The same screen again is built anew; a screen without autoClean is logged when replaced.
    s.director().changeScene({ .moduleName = "plain" });
    // "plain" was registered without autoClean. Replacing the first one logs that, and the
    // replacement still goes through: two builds, one child.
    s.director().changeScene({ .moduleName = "plain" });
    EXPECT_TRUE(s.logged("-- Director: ChangeScene: Scene Name: plain no auto clean function"));
    EXPECT_EQ(s.journal.count("plain.new"), 2);
    EXPECT_EQ(s.screens->numChildren(), 1u);
}

TEST(Director, ByNameCallsReachTheViewOrAreLogged)
{
    Stage s;
    s.director().changeScene({ .moduleName = "a" });
    EXPECT_EQ(s.director().fireScene("echo", 7), Value(7));
    // An unknown function yields an empty result and a log line instead of an exception.
    EXPECT_FALSE(s.director().fireScene("nothing"));
    EXPECT_TRUE(s.logged("-- Director: fireScene, can't find function: nothing"));

    // No popup is open yet. The same call succeeds below once p1 is there.
    EXPECT_FALSE(s.director().firePopup("echo"));
    EXPECT_TRUE(s.logged("-- Director: firePopup: No function like that: echo"));
    s.director().openPopup({ .moduleName = "p1" });
    EXPECT_EQ(s.director().firePopup("echo", "x"), Value("x"));
    EXPECT_TRUE(s.logged("Director: firePopup: functionName: echo"));

    // Firing at a custom that is not built is silent, unlike the scene and popup calls above, so
    // the number of lines must stay the same.
    const size_t lines = s.engine().console().lines.size();
    EXPECT_FALSE(s.director().fireCustom("menu", "echo"));
    EXPECT_EQ(s.engine().console().lines.size(), lines);

    s.director().openPopup({ .moduleName = "optionsThatIsNotThere" });
    EXPECT_TRUE(s.logged("-- Director: no popup module: optionsThatIsNotThere"));
    // The popup with no module must not be counted, which leaves p1 alone.
    EXPECT_EQ(s.director().popupCount(), 1);
}

TEST(Director, TellsWhatItShows)
{
    Stage s;
    // Before the first changeScene the scene name already reads "main", and an empty custom part
    // is written without a value.
    EXPECT_EQ(s.director().shown(), "scene main; custom; popups none");
    s.director().changeScene({ .moduleName = "a" });
    s.director().buildCustom({ .moduleName = "b", .customId = "subMenu" });
    s.director().buildCustom({ .moduleName = "c", .customId = "subMenu" }); // replaces b
    s.director().openPopup({ .moduleName = "p1" });
    s.director().openPopup({ .moduleName = "p2" });
    EXPECT_EQ(s.director().shown(), "scene a; custom subMenu=c; popups p1 p2");
    s.director().destroyCustom("subMenu");
    EXPECT_EQ(s.director().shown(), "scene a; custom; popups p1 p2");
}

TEST(Director, CloseWithoutPopupOrWhileClosingIsRefused)
{
    // Both platforms run because their closing effects differ, while the refusal has to work the
    // same under either.
    for (auto platform : { engine::PlatformKind::ios, engine::PlatformKind::android }) {
        Stage s(device(platform, platform == engine::PlatformKind::ios ? "iPhone" : "Nexus One"));
        s.director().closePopup();
        EXPECT_TRUE(s.logged("-- Director: No popup to close"));

        int closed = 0;
        s.director().openPopup({ .moduleName = "p1", .callback = [&](auto&) { ++closed; } });
        s.director().openPopup({ .moduleName = "p2", .callback = [&](auto&) { ++closed; }, .nativeEffect = true });
        // Long enough for the opening effect to finish; other tests find it done after 350 ms.
        s.t.advance(400);
        s.director().closePopup();
        // The first close has only begun its effect, so this one is refused. Were it accepted, p1
        // would be closed as well and the counter would reach 2.
        s.director().closePopup();
        EXPECT_TRUE(s.logged("-- Director: popup closing did not finish yet"));
        s.t.advance(300);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(s.director().popupCount(), 1);
        EXPECT_EQ(s.journal.count("p2.autoClean"), 1);
        EXPECT_EQ(s.popups->numChildren(), 1u);
    }
}

TEST(Director, CloseCallbackGetsTheParamsUnlessAbsentOrFalse)
{
    struct Case {
        std::optional<Value> params;
        std::optional<Value> expected;
    };
    // A params value of false counts as no params, but 0 is passed on, so the director must
    // compare with false itself and not test for an empty-looking value. The table shows that an
    // empty string inside survives too.
    for (const auto& c : { Case { std::nullopt, std::nullopt }, Case { Value(false), std::nullopt }, Case { Value(true), Value(true) }, Case { Value(0), Value(0) },
             Case { Value { { "ip", "10.0.0.2" }, { "name", "" } }, Value { { "ip", "10.0.0.2" }, { "name", "" } } } }) {
        Stage s;
        // The outer optional tells whether the callback ran, the inner one what it was given. With
        // a single optional, "called without params" and "not called" would look alike.
        std::optional<std::optional<Value>> received;
        s.director().openPopup({ .moduleName = "p1", .callback = [&](const std::optional<Value>& v) { received = v; } });
        // Opened without an effect, the popup closes within this call, so no advance is needed
        // before the check.
        s.director().closePopup(c.params);
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, c.expected);
    }
}

TEST(Director, CallbackRunsAfterTheResumeAndMayOpenTheNextPopup)
{
    Stage s;
    s.director().openPopup({ .moduleName = "p1" });
    s.director().openPopup({ .moduleName = "p2", .callback = [&](auto&) {
        s.journal.entries.push_back("callback");
        // When the callback runs, p2 is already out of both the count and the group. That is what
        // makes opening another popup from inside it possible.
        EXPECT_EQ(s.director().popupCount(), 1);
        EXPECT_EQ(s.popups->numChildren(), 1u);
        s.director().openPopup({ .moduleName = "p3" });
    } });
    s.t.advance(2);
    EXPECT_TRUE(s.director().topPopup()->isTop);
    EXPECT_FALSE(s.director().popupAt(1)->isTop);
    EXPECT_TRUE(s.journal.has("p1.pause"));

    // Leaves only the hooks caused by the close in the journal, as the next check compares the
    // full list.
    s.journal.entries.clear();
    s.director().closePopup();
    // p1 is resumed before the callback and paused again when p3 covers it. "p3.autoStart" is
    // missing because the clock has not moved since p3 was built.
    EXPECT_EQ(s.journal.entries, (std::vector<std::string> { "p2.autoClean", "p1.resume", "callback", "p3.new", "p1.pause" }));
    EXPECT_EQ(s.director().popupCount(), 2);
    EXPECT_TRUE(s.director().topPopup()->isTop);
}

TEST(Director, ElevenPopupsRecycleTheFirstAndClosingRebuildsIt)
{
    Stage s;
    for (int i = 1; i <= 11; ++i)
        s.director().openPopup({ .moduleName = "p" + std::to_string(i), .params = { { "n", i } }, .callback = [&, i](auto&) { s.journal.entries.push_back("closed " + std::to_string(i)); } });
    s.t.advance(2);
    EXPECT_EQ(s.director().popupCount(), 11);
    // Ten views at most stay alive. The eleventh popup makes the director clean up the oldest
    // view, yet its entry still counts, so popupCount is 11 and popupAt(1) is null. Code that
    // walks the popups has to expect null for a recycled one.
    EXPECT_EQ(s.popups->numChildren(), 10u);
    EXPECT_EQ(s.director().popupAt(1), nullptr);
    EXPECT_TRUE(s.journal.has("p1.autoClean"));
    EXPECT_TRUE(s.logged("-- Director: Recycle: 1/p1"));

    s.journal.entries.clear();
    // Closing popup 11 leaves ten entries, so there is room to build p1 again from its stored
    // module name and params.
    s.director().closePopup();
    s.t.advance(2);
    EXPECT_TRUE(s.logged("-- Director: ReOpen: popup_1/p1"));
    EXPECT_TRUE(s.logged("-- Director: rebuildPopup: popup_1"));
    EXPECT_TRUE(s.journal.has("p1.new {\"n\":1}"));
    // The rebuilt view is not on top, so it has to be paused as well as started.
    EXPECT_TRUE(s.journal.has("p1.pause"));
    EXPECT_TRUE(s.journal.has("p1.autoStart"));
    EXPECT_TRUE(s.journal.has("closed 11"));
    EXPECT_EQ(s.director().popupCount(), 10);
    ASSERT_NE(s.director().popupAt(1), nullptr);
    // It goes back in at index 0, beneath the nine views that stayed alive. Appended at the end,
    // it would cover them.
    EXPECT_EQ(&s.popups->child(0), s.director().popupAt(1));

    // Its stored callback survived the recycling.
    for (int i = 10; i >= 1; --i)
        s.director().closePopup();
    // Ten closes without an advance in between work because these popups have no effect to wait
    // for.
    EXPECT_TRUE(s.journal.has("closed 1"));
    EXPECT_EQ(s.popups->numChildren(), 0u);
}

TEST(Director, IosEffectSlidesThePopupOverTheDimmedLayerAndBack)
{
    Stage s(device(engine::PlatformKind::ios));
    s.director().changeScene({ .moduleName = "a" });
    s.director().openPopup({ .moduleName = "p1", .nativeEffect = true });
    View* popup = s.director().topPopup();
    // Starts one full width to the right, just outside the screen, and slides in to 0.
    EXPECT_EQ(popup->x, s.width());
    s.t.advance(350);
    EXPECT_EQ(popup->x, 0);
    // The screens move left by a fifth of the width, which is 64 units at a width of 320.
    EXPECT_DOUBLE_EQ(s.screens->x, -0.2 * s.width());
    // The dimmed layer is added to the screen group next to the scene, so it moves along with it.
    ASSERT_EQ(s.screens->numChildren(), 2u);
    auto& dim = s.screens->child(1);
    EXPECT_DOUBLE_EQ(dim.alpha, 0.7);
    EXPECT_TRUE(s.journal.has("p1.nativeEffectFinished"));

    s.director().closePopup();
    EXPECT_TRUE(s.logged("effect Out\t1"));
    // Partway through the closing effect the popup still exists and can be read. After the next
    // 150 ms it has been removed, so the pointer is not used again.
    s.t.advance(100);
    EXPECT_GT(popup->x, 0);
    s.t.advance(150);
    EXPECT_EQ(s.director().popupCount(), 0);
    EXPECT_EQ(s.screens->x, 0);
    // The dimmed layer outlives the popup: it stays in place with alpha 0.
    EXPECT_EQ(dim.alpha, 0);
}

TEST(Director, OtherPlatformsGrowThePopupFromTheCentre)
{
    Stage s(device(engine::PlatformKind::android, "Nexus One"));
    s.director().openPopup({ .moduleName = "p1", .nativeEffect = true });
    View* popup = s.director().topPopup();
    EXPECT_EQ(popup->alpha, 0);
    EXPECT_EQ(popup->xScale, 0.7);
    // Scaling to 0.7 frees 0.3 of the width, and half of that on the left keeps the popup centred:
    // 0.15 × 320 = 48.
    EXPECT_DOUBLE_EQ(popup->x, 0.15 * s.width());
    s.t.advance(350);
    EXPECT_EQ(popup->alpha, 1);
    EXPECT_EQ(popup->xScale, 1);
    EXPECT_EQ(popup->x, 0);
    EXPECT_EQ(popup->y, 0);
    EXPECT_TRUE(s.journal.has("p1.nativeEffectFinished"));
    // The screens stay where they are; the shift belongs to the iOS effect.
    EXPECT_EQ(s.screens->x, 0);
}

TEST(Director, EdgeSwipeClosesOnlyBeyondThirtyPercentPlusFifteen)
{
    // With a width of 320 the limit is 96 units of popup travel. Releasing at 111 gives 111 - 15 =
    // 96, which is not beyond it, so the popup returns; 112 gives 97 and closes it.
    for (double release : { 0.3 * 320 + 15, 0.3 * 320 + 16 }) {
        Stage s(device(engine::PlatformKind::ios));
        s.director().changeScene({ .moduleName = "a" });
        s.director().openPopup({ .moduleName = "p1", .nativeEffect = true });
        s.t.advance(350);
        View* popup = s.director().topPopup();
        s.t.drag(5, 200, release, 200, 200, false);
        // The popup trails the finger by 15 units.
        EXPECT_DOUBLE_EQ(popup->x, release - 15);
        // The screens follow the finger's x itself, without the 15 taken off. At 111 they stand at
        // -64 × (1 - 111/320) = -41.8.
        EXPECT_NEAR(s.screens->x, -0.2 * 320 * (1 - release / 320), 1e-9);
        s.t.up(release, 200);
        if (release - 15 > 0.3 * 320) {
            s.t.advance(300);
            EXPECT_EQ(s.director().popupCount(), 0) << release;
            EXPECT_EQ(s.screens->x, 0);
        } else {
            // Back in a linear move lasting as many milliseconds as the finger's x (give or
            // take the frame it starts on).
            s.t.advance(release / 2);
            // Half the time should give half the way: released at 111, the popup is near 48 after
            // 55.5 ms. The tolerance of 10 covers the late frame.
            EXPECT_NEAR(popup->x, (release - 15) / 2, 10);
            s.t.advance(release / 2 + 20);
            EXPECT_EQ(s.director().popupCount(), 1) << release;
            EXPECT_EQ(popup->x, 0);
        }
    }
}

TEST(Director, PopupBackdropTakesEveryTouch)
{
    Stage s;
    int screenTouches = 0;
    auto& button = s.screens->add<engine::Rect>(100, 100);
    button.x = button.y = 100;
    // Adds 1 for a began phase and 0 for the others, so a tap counts once.
    button.touchListener = [&](engine::TouchEvent& e) { screenTouches += e.phase == engine::TouchPhase::began; return true; };
    s.t.tap(100, 100);
    EXPECT_EQ(screenTouches, 1);
    s.director().openPopup({ .moduleName = "p1" });
    // The same spot as before, now under a popup whose module adds nothing that could take a touch
    // itself.
    s.t.tap(100, 100);
    EXPECT_EQ(screenTouches, 1);
}

TEST(Director, BuildingACustomTwiceReplacesItWithoutTheCallback)
{
    Stage s;
    std::vector<std::optional<Value>> callbacks;
    auto remember = [&](const std::optional<Value>& v) { callbacks.push_back(v); };
    s.director().buildCustom({ .moduleName = "a", .customId = "subMenu", .callback = remember });
    // Replaces "a" before the clock moves, so "a" is cleaned without ever having started. Its
    // callback stays silent because only a destroy reports to the caller.
    s.director().buildCustom({ .moduleName = "b", .customId = "subMenu", .callback = remember });
    s.t.advance(2);
    EXPECT_TRUE(callbacks.empty());
    EXPECT_TRUE(s.journal.has("a.autoClean"));
    EXPECT_FALSE(s.journal.has("a.autoStart"));
    EXPECT_TRUE(s.journal.has("b.autoStart"));
    EXPECT_EQ(s.subMenu->numChildren(), 1u);
    EXPECT_EQ(s.director().fireCustom("subMenu", "echo", "hi"), Value("hi"));
    EXPECT_TRUE(s.logged("-- Director: fireCustom: subMenu functionName: echo"));

    s.director().destroyCustom("subMenu", Value("bye"));
    EXPECT_TRUE(s.logged("-- Director: destroy Custom: subMenu"));
    ASSERT_EQ(callbacks.size(), 1u);
    // The value given to destroyCustom reaches the callback unchanged.
    EXPECT_EQ(callbacks[0], Value("bye"));
    EXPECT_TRUE(s.journal.has("b.autoClean"));
    EXPECT_EQ(s.subMenu->numChildren(), 0u);
    s.director().destroyCustom("subMenu"); // not built: nothing
    EXPECT_EQ(callbacks.size(), 1u);

    // A custom with neither a group given nor one registered is built but shown nowhere.
    s.director().buildCustom({ .moduleName = "c", .customId = "loader" });
    EXPECT_TRUE(s.logged("-- Director: WARRNING: Custom loader is not assigned to any group"));
    // The missing group is a warning, not a failure: the view exists, can be looked up by its id
    // and is cleaned on destroy.
    EXPECT_NE(s.director().customView("loader"), nullptr);
    s.director().destroyCustom("loader");
    EXPECT_TRUE(s.journal.has("c.autoClean"));
}

TEST(Director, DestroyCallbackThatRebuildsTheSameIdKeepsTheNewView)
{
    Stage s;
    // The callback of "a" builds "b" under the same id while destroyCustom is still running. The
    // group is given in the options because "loader" has none assigned.
    s.director().buildCustom({ .moduleName = "a", .customId = "loader", .callback = [&](auto&) { s.director().buildCustom({ .moduleName = "b", .customId = "loader", .group = s.subMenu }); }, .group = s.subMenu });
    s.director().destroyCustom("loader");
    // If the destroy removed the id after running the callback, it would take the new view with it
    // and this would be null.
    ASSERT_NE(s.director().customView("loader"), nullptr);
    EXPECT_EQ(s.subMenu->numChildren(), 1u);
    EXPECT_EQ(s.journal.count("a.autoClean"), 1);
    EXPECT_FALSE(s.journal.has("b.autoClean"));
}

TEST(Director, APopupClosedOverOneStillOpeningLeavesThatOnesEffectRunning)
{
    for (auto platform : { engine::PlatformKind::ios, engine::PlatformKind::android }) {
        Stage s(device(platform, platform == engine::PlatformKind::ios ? "iPhone" : "Nexus One"));
        s.director().changeScene({ .moduleName = "a" });
        s.director().openPopup({ .moduleName = "p1", .nativeEffect = true });
        View* opening = s.director().topPopup();
        s.t.advance(100);
        // A popup that gives up at once (a promo whose picture fails), without an effect.
        s.director().openPopup({ .moduleName = "p2" });
        // Closes p2 while p1 is 100 ms into its own effect. The close must not cancel or finish
        // the movement of the popup below.
        s.director().closePopup();
        // Brings p1 to 400 ms in total, past the end of its opening effect.
        s.t.advance(300);
        EXPECT_TRUE(s.journal.has("p1.nativeEffectFinished"));
        EXPECT_EQ(opening->x, 0);
        EXPECT_EQ(opening->alpha, 1);
        EXPECT_EQ(opening->xScale, 1);
        if (platform == engine::PlatformKind::ios) {
            EXPECT_DOUBLE_EQ(s.screens->x, -0.2 * s.width());
        }
    }
}
