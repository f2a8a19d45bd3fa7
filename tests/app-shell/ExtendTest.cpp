/*
 * Checks buttons, text objects, colour and time helpers, the scaled text field and the print
 * helper, each on a newly built Shell. The first three button tests use Pressed, which collects
 * the phases and the feedback in the order they arrive, so whole touch sequences can be compared.
 * The other tests read the created objects, returned values or console lines directly. Touches and
 * time are simulated through the fixture's t member.
 */
#include "Fixture.h"

#include "engine/native/Native.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::testing::Shell;

namespace {

// A 200 × 60 button at (160, 240) inside a group at (10, 20), every phase written down.
struct Pressed : Shell {
    // The listeners below capture this, so a Pressed has to stay where it was built.
    Pressed(ButtonOptions options = {})
    {
        auto& group = engine().stage().add<engine::Group>();
        group.x = 10;
        group.y = 20;
        button = &newButton(*context, &group, 150, 220, 200, 60, std::move(options));
        // All six phases are enabled, so an unexpected one shows up in the list as well as a
        // missing one.
        for (auto phase : { ButtonPhase::began, ButtonPhase::ended, ButtonPhase::release, ButtonPhase::swipeLeft, ButtonPhase::swipeRight, ButtonPhase::openInput })
            button->enable("touch", phase, [this](const ButtonEvent& e) { phases.push_back(e.phase); });
        button->touchIn = [this](Button&) { feedback += "in "; };
        button->touchOut = [this](Button&) { feedback += "out "; };
    }
    std::vector<ButtonPhase> phases;
    std::string feedback;
    Button* button;
};

using P = ButtonPhase;

}

TEST(Button, ReleasesWhenTheFingerComesBackInsideBeforeLifting)
{
    Pressed p;
    p.t.down(160, 240);
    EXPECT_TRUE(p.button->isFocus);
    // While pressed, the button holds the x of its parent group; after the finger lifts it is 0
    // again.
    EXPECT_EQ(p.button->parentX, 10);
    p.t.move(160, 300); // 60 below the centre: outside
    EXPECT_FALSE(p.button->isInside);
    // Back within the 100 by 30 units around the centre, which gives the second "in".
    p.t.move(170, 250);
    p.t.up(170, 250);
    EXPECT_EQ(p.feedback, "in out in out ");
    // The ended phase comes first, then release and openInput. Lifting outside, as below, gives
    // ended alone.
    EXPECT_EQ(p.phases, (std::vector<P> { P::began, P::ended, P::release, P::openInput }));
    EXPECT_FALSE(p.button->isFocus);
    EXPECT_EQ(p.button->parentX, 0);

    p.phases.clear();
    p.t.down(160, 240);
    p.t.move(160, 300);
    p.t.up(160, 300);
    EXPECT_EQ(p.phases, (std::vector<P> { P::began, P::ended }));
}

TEST(Button, AMoveOfMoreThanAHundredSwipesInsteadOfReleasing)
{
    struct Case {
        double toX;
        std::vector<P> expected;
    };
    // Lifting at 40 is 120 to the left and at 261 is 101 to the right, so both swipe although the
    // finger has left the button. At 60 the distance is exactly 100, which is not enough, and the
    // point still counts as inside, so the button releases.
    for (const auto& c : { Case { 160 - 120, { P::began, P::ended, P::swipeLeft } }, Case { 160 + 101, { P::began, P::ended, P::swipeRight } }, Case { 160 - 100, { P::began, P::ended, P::release, P::openInput } } }) {
        Pressed p;
        p.t.down(160, 240);
        p.t.move(c.toX, 240);
        p.t.up(c.toX, 240);
        EXPECT_EQ(p.phases, c.expected) << c.toX;
    }
}

TEST(Button, HandsTheTouchOverOnlyAfterTenUnitsVertically)
{
    for (double dy : { 10.0, 11.0 }) {
        engine::DisplayObject* taker = nullptr;
        int asked = 0;
        // The lambda names p and taker before either is ready. That works because it runs only
        // during a later move, after taker has been set.
        Pressed p({ .takeFocusToObject = [&](const engine::TouchEvent& e) {
            ++asked;
            p.engine().stage().setFocus(taker, e.id);
            return true;
        } });
        auto& other = p.engine().stage().add<engine::Rect>(10, 10);
        int otherPhases = 0;
        other.touchListener = [&](engine::TouchEvent&) { ++otherPhases; return true; };
        taker = &other;
        p.t.down(160, 240);
        p.t.move(160, 240 + dy);
        p.t.up(160, 240 + dy);
        // A move of exactly 10 keeps the touch with the button; 11 hands it over.
        if (dy > 10) {
            EXPECT_EQ(asked, 1);
            // Once the touch is handed over, the button reports neither ended nor release, so its
            // action does not run.
            EXPECT_EQ(p.phases, std::vector<P> { P::began });
            EXPECT_EQ(otherPhases, 1); // the ended phase went to the new owner
            // The "out" still comes, or the button would go on looking pressed.
            EXPECT_EQ(p.feedback, "in out ");
        } else {
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(p.phases, (std::vector<P> { P::began, P::ended, P::release, P::openInput }));
        }
    }
}

TEST(Button, TakesItsTouchesAndGivesBuiltInFeedback)
{
    Shell s;
    int below = 0;
    // Covers the area below the button and counts what gets through to it.
    auto& under = s.engine().stage().add<engine::Rect>(320, 480);
    under.x = 160;
    under.y = 240;
    under.touchListener = [&](engine::TouchEvent&) { ++below; return true; };
    // No touchIn or touchOut is set, so the built-in effect runs and shrinks the button to 0.9.
    auto& button = newButton(*s.context, nullptr, 160, 240, 100, 40);
    button.enable("touch", ButtonPhase::release, [](const ButtonEvent&) {});
    EXPECT_TRUE(button.isTouchActive());
    EXPECT_EQ(button.bgObject->fill, (engine::Color { 60 / 255.f, 80 / 255.f, 120 / 255.f, 1 }));
    s.t.down(160, 240);
    s.t.advance(600);
    EXPECT_DOUBLE_EQ(button.xScale, 0.9);
    s.t.up(160, 240);
    s.t.advance(600);
    EXPECT_DOUBLE_EQ(button.xScale, 1);
    EXPECT_EQ(below, 0);

    auto& options = newButton(*s.context, nullptr, 160, 100, 100, 40, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::alphaOptions });
    options.enable("touch", ButtonPhase::release, [](const ButtonEvent&) {});
    // Starts the background invisible, so the effect can be seen to lift it to 0.1 and drop it to
    // 0 again while the alpha of the button itself stays 1.
    options.bgObject->alpha = 0;
    s.t.down(160, 100);
    s.t.advance(150);
    EXPECT_DOUBLE_EQ(options.bgObject->alpha, 0.1);
    EXPECT_DOUBLE_EQ(options.alpha, 1);
    s.t.up(160, 100);
    s.t.advance(150);
    EXPECT_DOUBLE_EQ(options.bgObject->alpha, 0);
}

TEST(Text, StylesAlignmentAndDefaults)
{
    Shell s;
    auto& c = *s.context;
    // A style made from a bare string does not set the font: the text gets the system font, size
    // 10 and white.
    auto& plain = newText(c, nullptr, "Kasuj", 100, 50, TextStyle::fromValue("Roboto-Bold"));
    EXPECT_EQ(plain.fontName(), s.engine().display().systemFont);
    EXPECT_EQ(plain.fontSize(), 10);
    EXPECT_EQ(plain.fill, (engine::Color { 1, 1, 1, 1 }));
    EXPECT_EQ(plain.anchorX, 0.5);
    EXPECT_EQ(plain.anchorY, 0.5);

    auto& left = newText(c, nullptr, "teraz", 10.2, 30, c.css["audition_topMenu"], "left", "top");
    // 10.2 ends up at 11, not at the nearest whole number, and the left edge of the text lies
    // exactly there.
    EXPECT_EQ(left.x, 11);
    EXPECT_EQ(left.anchorX, 0);
    EXPECT_EQ(left.anchorY, 0);
    EXPECT_EQ(left.fontSize(), 14);
    EXPECT_NEAR(left.contentBounds().xMin, 11, 1e-9);

    auto& platform = newText(c, "OK", 20, 20, "Roboto-Bold", 22);
    EXPECT_EQ(platform.fontSize(), 22);
    EXPECT_EQ(platform.fontName(), "Roboto-Bold");

    auto& wrapped = newTextMulti(c, nullptr, "Pochylony", 20.5, 40.4, 200, 0, { .fontName = "Roboto-LightItalic" }, "right", "bottom");
    // The multi-line variant adds a space at the end of the text.
    EXPECT_EQ(wrapped.text(), "Pochylony ");
    // Here positions go to the nearest whole number: 20.5 becomes 21 and 40.4 becomes 40.
    EXPECT_EQ(wrapped.x, 21);
    EXPECT_EQ(wrapped.y, 40);
    EXPECT_EQ(wrapped.align(), engine::TextAlign::right);
    EXPECT_EQ(wrapped.anchorX, 1);
    EXPECT_EQ(wrapped.anchorY, 1);
}

TEST(Utilities, ColoursTimesAndDates)
{
    Shell s;
    const auto blue = unpackColor(ColorList { 0, 155, 255 });
    EXPECT_EQ(blue[0], 0);
    // 155 / 255 is about 0.6078. The list has no fourth component, so the alpha is 1.
    EXPECT_NEAR(blue[1], 0.6078, 1e-4);
    EXPECT_EQ(blue[2], 1);
    EXPECT_EQ(blue[3], 1);
    EXPECT_FALSE(unpackColor(*s.context, Value("red")));
    EXPECT_TRUE(s.logged("WARNING! pass table to table.unpackColor  "));
    // At most four components count; one that is not a number counts as full.
    const auto listed = unpackColor(*s.context, Value::array({ 51, "x", 0, 102, 255 }));
    ASSERT_TRUE(listed);
    // 51 / 255 = 0.2, "x" becomes 1, 0 stays 0 and 102 / 255 = 0.4. The fifth value is dropped.
    EXPECT_EQ(*listed, (std::array<double, 4> { 0.2, 1, 0, 0.4 }));

    // Set before the conversion, because the local time is both read and printed in this zone.
    engine::setTimeZone("Europe/Warsaw");
    std::tm morning {};
    morning.tm_year = 2026 - 1900;
    morning.tm_mon = 0;
    morning.tm_mday = 5;
    morning.tm_hour = 7;
    morning.tm_min = 5;
    // A negative value lets the library work out whether daylight saving time applies.
    morning.tm_isdst = -1;
    const double t = static_cast<double>(engine::fromLocalTime(morning));
    EXPECT_EQ(timeAsString(s.engine().clock(), t), "07:05");
    EXPECT_EQ(dateAsString(s.engine().clock(), t), "2026-01-05");
    // Without a time argument the helper uses the wall clock, here one hour later.
    s.t.setWallTime(t + 3600);
    EXPECT_EQ(timeAsString(s.engine().clock()), "08:05");

    // Times no calendar holds (a box's bad data) read as the epoch instead of overflowing.
    engine::setTimeZone("UTC");
    // In UTC the epoch reads 00:00; in the zone used above it would read 01:00.
    for (double bad : { std::nan(""), 1e300, -1e300 }) {
        EXPECT_EQ(timeAsString(s.engine().clock(), bad), "00:00");
        EXPECT_EQ(dateAsString(s.engine().clock(), bad), "1970-01-01");
    }
}

TEST(ScaledTextField, NativeSizeFollowsTheDevice)
{
    struct Case {
        engine::PlatformKind platform;
        const char* model;
        double densityDpi;
        double nativeSize;
    };
    // All three ask for size 20. iOS and the simulator have the same density but give 20 and 40,
    // so the platform decides. On Android the density counts: 240 / 160 = 1.5, and 40 / 1.5 is
    // about 26.67.
    for (auto c : { Case { engine::PlatformKind::ios, "iPhone", 326, 20 }, Case { engine::PlatformKind::android, "Nexus", 240, 40 / 1.5 }, Case { engine::PlatformKind::simulator, "iPhone", 326, 40 } }) {
        auto info = kalvo::testing::device(c.platform, c.model);
        info.densityDpi = c.densityDpi;
        Shell s(info);
        auto field = newScaledTextField(*s.context, nullptr, 160, 200, 240, 20);
        EXPECT_NEAR(field.nativeFontSize, c.nativeSize, 1e-9) << c.model;
        EXPECT_NEAR(field.field.fontSize, c.nativeSize, 1e-9);
        EXPECT_EQ(field.field.width, 240);
        EXPECT_EQ(field.field.x, 160);
    }
}

TEST(Print, WritesTheCallerAndItsValues)
{
    Shell s;
    auto& console = s.engine().console();
    console.lines.clear();
    // The print has to stay on the line directly after this one. Anything put between them makes
    // the expected number wrong.
    const int line = __LINE__ + 1;
    s.context->print({ "volume", 12, 0.5, true, std::nullopt });
    ASSERT_EQ(console.lines.size(), 2u);
    // A caller from another file than the last one is set apart by an empty line.
    EXPECT_EQ(console.lines[0], "");
    // Each value is followed by a tab, the last one too, and an absent value prints as nil.
    EXPECT_EQ(console.lines[1], " ExtendTest " + std::to_string(line) + ": \tvolume\t12\t0.5\ttrue\tnil\t");

    console.lines.clear();
    s.context->print({ Value::object() });
    EXPECT_EQ(console.lines.size(), 1u); // the same file: no empty line
    EXPECT_NE(console.lines[0].find("'table' = {} - empty table"), std::string::npos);

    console.lines.clear();
    s.context->print({ "box", Value { { "ip", "10.0.0.2" }, { "flags", { { "isActive", true } } } } });
    // The table takes a heading, the nested block of three lines and the ip. Keys come out in
    // alphabetical order, so flags precedes ip although it was given second.
    EXPECT_EQ(console.lines.size(), 5u);
    EXPECT_EQ(console.lines[1], "  flags = {");
    EXPECT_EQ(console.lines[2], "    isActive = true");
    EXPECT_EQ(console.lines[4], "  ip = \"10.0.0.2\"");

    console.lines.clear();
    // With false the writer drops what it is given, including the empty line for a new caller.
    DebugWriter silent(console, false);
    silent({ "nothing" });
    EXPECT_TRUE(console.lines.empty());
}
