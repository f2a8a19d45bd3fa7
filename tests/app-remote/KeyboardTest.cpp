/*
 * Drives the keyboard popup by typed text, on-screen keys and the return key, then compares what
 * the box was sent with what the text field holds. A fresh KeyboardApp opens the popup, waits for
 * it to settle and clears the request log, so keys() starts empty for the test. A key waits for
 * the reply to the one before it, so the clock has to move between an input of several keys and
 * the check.
 */
#include "RemoteApp.h"

#include "engine/display/Image.h"

using namespace kalvo;
using remotetest::RemoteApp;
using Texts = std::vector<std::string>;

namespace {

// The keyboard popup opened as the digit pad opens it, its field up.
struct KeyboardApp : RemoteApp {
    explicit KeyboardApp(engine::DeviceInfo info = kalvo::testing::iPhone())
        : RemoteApp(std::move(info))
    {
        director().openPopup({ .moduleName = module::keyboard, .nativeEffect = true });
        // The popup slides in. Its keys have to stand still before tapKey() takes their centres as
        // touch points.
        advance(1000);
        forget();
    }
    engine::TextField* field() { return t->native().keyboardFocus(); }
    void tapKey(const std::string& name)
    {
        auto* key = named(director().topPopup(), name);
        // A failed ASSERT leaves just this helper. The calling test goes on without the tap.
        ASSERT_NE(key, nullptr) << name;
        const engine::Point at = centre(*key);
        tap(at.x, at.y);
    }
};

}

TEST(Keyboard, EveryChangeOfTheFieldIsOneKey)
{
    struct Case {
        const char* name;
        std::function<void(KeyboardApp&)> input;
        Texts keys;
        std::string text;
    };
    // The expected keys are as they stand in the request URL, so they are percent-encoded: "ż" is
    // the UTF-8 bytes C5 BC and becomes %C5%BC. A change of several letters, such as a paste, is
    // still one key.
    const std::vector<Case> cases {
        { "typed letters", [](KeyboardApp& k) { k.type("a"), k.type("b"); }, { "a", "b" }, "ab" },
        { "a space", [](KeyboardApp& k) { k.type(" "); }, { "KEY_SPACE" }, " " },
        { "a pasted word", [](KeyboardApp& k) { k.type("Kalvo"); }, { "Kalvo" }, "Kalvo" },
        { "Polish letters", [](KeyboardApp& k) { k.type("ż"), k.type("ć"); }, { "%C5%BC", "%C4%87" }, "żć" },
        { "the system's backspace", [](KeyboardApp& k) { k.type("ab"), k.backspace(); }, { "ab", "delete" }, "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardApp app;
        ASSERT_NE(app.field(), nullptr);
        EXPECT_TRUE(app.field()->isVisible);
        c.input(app);
        app.advance(1); // each key follows the reply to the one before it
        EXPECT_EQ(app.keys(), c.keys);
        EXPECT_EQ(app.field()->text(), c.text);
    }
}

TEST(Keyboard, TheOnScreenDeleteRemovesOneWholeCharacter)
{
    KeyboardApp app;
    // Six characters but ten bytes in UTF-8, as the last four take two each. Delete has to drop
    // both bytes of "ć".
    app.type("Zażółć");
    app.advance(1);
    app.forget();
    app.tapKey("delete");
    EXPECT_EQ(app.keys(), Texts { "delete" });
    EXPECT_EQ(app.field()->text(), "Zażół");
    // Delete is expected to reach the box even when the field has nothing left to remove.
    app.field()->setText("");
    app.tapKey("delete");
    app.advance(1);
    EXPECT_EQ(app.keys(), (Texts { "delete", "delete" }));
    EXPECT_EQ(app.field()->text(), "");
}

TEST(Keyboard, OnScreenKeysGrowTo120PercentAndSendTheirName)
{
    KeyboardApp app;
    auto* up = RemoteApp::named(app.director().topPopup(), "up");
    app.tapKey("up");
    EXPECT_EQ(app.keys(), Texts { "up" });
    // 100 ms to 120 %, then from 100 ms on 100 ms back (within a frame of 1/60 s).
    app.advance(50);
    // The tolerance is one frame of the growth: 16.7 of 100 ms, times 0.2, is about 0.033.
    EXPECT_NEAR(up->xScale, 1.1, 0.035);
    app.advance(45);
    EXPECT_NEAR(up->xScale, 1.19, 0.035);
    // 150 ms after the tap, so halfway back: 1.2 - 0.1.
    app.advance(55);
    EXPECT_NEAR(up->xScale, 1.1, 0.035);
    app.advance(70);
    EXPECT_NEAR(up->xScale, 1, 1e-9);
    for (auto name : { "ok", "down", "left", "right", "back" }) {
        app.tapKey(name);
        app.advance(1);
    }
    EXPECT_EQ(app.keys(), (Texts { "up", "ok", "down", "left", "right", "back" }));
    // The popup's own entry is still the last event, so the key taps logged nothing after it.
    EXPECT_TRUE(app.context->analytics.events.back() == "Enter: Remote_Abc_Keyboard");
}

TEST(Keyboard, ReturnSendsOkAndClosesTheCloseKeyClosesSilently)
{
    {
        KeyboardApp app;
        app.pressReturn();
        EXPECT_EQ(app.keys(), Texts { "ok" });
        app.advance(1000);
        EXPECT_EQ(app.director().popupCount(), 0);
        EXPECT_EQ(app.t->native().keyboardFocus(), nullptr);
    }
    for (auto device : { kalvo::testing::iPhone(), kalvo::testing::android() }) {
        KeyboardApp app(device);
        auto* close = dynamic_cast<engine::Image*>(RemoteApp::named(app.director().topPopup(), "close"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->picture().source().ends_with("art/help-close.png"));
        // The content is 320 wide, so the close key is expected left of the middle on the iPhone
        // and not on Android.
        EXPECT_EQ(close->x < 160, device.platform != engine::PlatformKind::android);
        const engine::Point at = RemoteApp::centre(*close);
        app.tap(at.x, at.y);
        app.advance(1000);
        EXPECT_TRUE(app.keys().empty());
        EXPECT_EQ(app.director().popupCount(), 0);
        EXPECT_FALSE(app.t->native().keyboardShown());
    }
}
