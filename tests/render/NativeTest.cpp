/*
 * Plays a user's part against the native widgets: text fields, alerts, the activity indicator and
 * scroll containers. Touches go through the test engine, keys through Native, and the widgets
 * answer through callbacks that each test records and compares. Time moves only when a test calls
 * advance(), which an alert needs both to appear and, after a touch, to deliver its answer. Alerts
 * and the indicator live in the stage's overlay, above the app's own objects, and the tests look
 * for them there.
 */
#include "engine/native/Native.h"
#include "engine/testing/TestEngine.h"
#include "support/DisplayTree.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct NativeTest : ::testing::Test {
    TestEngine t;
    Native& native() { return t->native(); }
    std::vector<TextInputEvent> events;

    // Gives an empty field that already has the keyboard. Taking the focus reports an event of its
    // own, so the list is cleared afterwards and a test counts only what it causes itself.
    TextField& focusedField()
    {
        auto& field = native().newTextField(t->stage(), 160, 100, 200, 30);
        field.userInput = [this](const TextInputEvent& e) { events.push_back(e); };
        native().setKeyboardFocus(&field);
        events.clear();
        return field;
    }

    // Centre of the alert's button labelled `label`, from what is on screen.
    Point buttonCentre(const std::string& label)
    {
        // Stays at -1, -1 when no such label is on screen, so a test can also use a negative x to
        // show that a button is hidden.
        Point found { -1, -1 };
        for (const Text* text : kalvo::testing::collectAll<Text>(t->stage().overlay())) {
            // A waiting alert keeps its texts in the overlay while it is hidden, so visibility has
            // to be checked up the tree. If several shown texts match, the last one counts.
            if (text->text() == label && text->isShownInTree()) {
                const Bounds b = text->contentBounds();
                found = { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
            }
        }
        return found;
    }
};

}

TEST_F(NativeTest, TypingReportsWhatWasInsertedAndBackspaceDeletesAWholeCharacter)
{
    auto& field = focusedField();
    native().typeText("a");
    native().typeText("ć");
    native().typeText("Kalvo"); // a paste: one change with the whole text
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].newCharacters, "ć");
    EXPECT_EQ(events[1].oldText, "a");
    // Positions count characters, not bytes: "Kalvo" below starts at 2, although "ać" takes three
    // bytes.
    EXPECT_EQ(events[1].startPosition, 1);
    EXPECT_EQ(events[2].newCharacters, "Kalvo");
    EXPECT_EQ(events[2].text, "aćKalvo");
    EXPECT_EQ(events[2].startPosition, 2);

    events.clear();
    field.setText("ać"); // set by the app: no event
    EXPECT_TRUE(events.empty());
    // The letter ć is two bytes long but goes in one press, and is reported as one deleted
    // character at position 1.
    native().pressBackspace();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "a");
    EXPECT_EQ(events[0].newCharacters, "");
    EXPECT_EQ(events[0].numDeleted, 1);
    EXPECT_EQ(events[0].startPosition, 1);
    native().pressBackspace();
    native().pressBackspace(); // on an empty field: a change that deletes nothing
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].text, "");
    EXPECT_EQ(events[2].numDeleted, 0);

    // Return is reported as its own phase, even on an empty field.
    native().pressReturn();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].phase, TextInputEvent::Phase::submitted);
}

TEST_F(NativeTest, OnlyTheFocusedFieldHearsTheKeyboardAndFocusChangesAreReported)
{
    auto& first = focusedField();
    auto& second = native().newTextField(t->stage(), 160, 200, 200, 30);
    std::vector<TextInputEvent::Phase> secondPhases;
    // The second field records separately, so it is clear which field each event reached.
    second.userInput = [&](const TextInputEvent& e) { secondPhases.push_back(e.phase); };
    EXPECT_TRUE(native().keyboardShown());

    native().setKeyboardFocus(&second);
    // The field that loses the keyboard hears that it ended, and nothing more: the "x" typed next
    // must not arrive here.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, TextInputEvent::Phase::ended);
    native().typeText("x");
    EXPECT_EQ(first.text(), "");
    EXPECT_EQ(second.text(), "x");
    EXPECT_EQ(secondPhases, (std::vector { TextInputEvent::Phase::began, TextInputEvent::Phase::editing }));

    // A touch that ends on a field gives it the keyboard.
    t.tap(160, 100);
    EXPECT_EQ(native().keyboardFocus(), &first);

    // A hidden or removed field keeps no keyboard up, and typing then goes nowhere.
    first.isVisible = false;
    // Hiding the field is enough to take the keyboard down; no focus change has to be requested.
    EXPECT_FALSE(native().keyboardShown());
    first.removeSelf();
    // The focus has to be dropped with the field, or Native would keep a pointer to a removed
    // object.
    EXPECT_EQ(native().keyboardFocus(), nullptr);
    // With no field focused, the keys and a repeated clearing of the focus must simply do nothing.
    native().typeText("y");
    native().pressBackspace();
    native().pressReturn();
    native().setKeyboardFocus(nullptr);
    EXPECT_FALSE(native().keyboardShown());
}

TEST_F(NativeTest, AnInputMethodKeepsBackspaceAndReturnWhileItComposes)
{
    auto& field = focusedField();
    // The composition is kept beside the field's text and raises no event until it is committed.
    native().setComposition("z");
    EXPECT_EQ(field.composition(), "z");
    native().pressBackspace();
    native().pressReturn();
    // Both keys belong to the input method while it composes, so the app sees neither a deletion
    // nor a submit.
    EXPECT_TRUE(events.empty());
    native().typeText("ż"); // the committed text replaces the composition
    EXPECT_EQ(field.composition(), "");
    EXPECT_EQ(field.text(), "ż");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].newCharacters, "ż");
}

TEST_F(NativeTest, AlertButtonsAnswerByNumberOnALaterTurnAndAlertsAreModal)
{
    int pressed = -1;
    bool behind = false;
    auto& under = t->display().newRect(t->stage(), 160, 240, 320, 480);
    // The assignment is also the return value: the listener notes the touch and reports it as
    // handled.
    under.touchListener = [&](TouchEvent&) { return behind = true; };
    // Buttons are numbered from 1 in the order of the list, so "Nie" answers 2. The rectangle
    // behind fills the whole 320 by 480 screen, so any touch that the alert let through would
    // reach it.
    native().showAlert("Kalvo Player Pilot", "Czy chcesz wyjść z aplikacji?", { "Tak", "Nie" }, [&](int b) { pressed = b; });
    t.advance(300); // the alert has appeared

    t.tap(10, 10);
    EXPECT_FALSE(behind);
    const Point nie = buttonCentre("Nie");
    // Also fails when the button was not found, as x is then -1.
    ASSERT_GT(nie.x, 160);
    t.tap(nie.x, nie.y);
    EXPECT_EQ(pressed, -1); // never inside the touch itself
    // One more turn of the engine delivers the answer.
    t.advance(1);
    EXPECT_EQ(pressed, 2);
    EXPECT_TRUE(native().alerts().empty());

    // A finger that slides off the button before lifting presses nothing.
    native().showAlert("A", "", { "OK" }, [&](int b) { pressed = b; });
    t.advance(300);
    const Point ok = buttonCentre("OK");
    t.down(ok.x, ok.y);
    t.move(ok.x, ok.y - 100);
    t.up(ok.x, ok.y - 100);
    t.advance(1);
    EXPECT_EQ(native().alerts().size(), 1u);
    // Pressed from code rather than by touch, the button answers at once, with no advance() in
    // between. `pressed` still held the 2 of the first alert until here.
    native().pressAlertButton(1);
    EXPECT_EQ(pressed, 1);
}

TEST_F(NativeTest, AlertsStackTheNewestOnTop)
{
    std::vector<std::string> answers;
    // The returned handle is what cancelAlert needs later, when the alert is no longer the newest.
    const auto first = native().showAlert("Pierwszy", "", { "OK" }, [&](int b) { answers.push_back("first " + std::to_string(b)); });
    native().showAlert("Drugi", "", { "Jeden", "Dwa", "Trzy" }, [&](int b) { answers.push_back("second " + std::to_string(b)); });
    t.advance(300);
    ASSERT_EQ(native().alerts().size(), 2u);
    // alerts() is in the order of showing, with the newest at the back.
    EXPECT_EQ(native().alerts().back().title, "Drugi");
    EXPECT_LT(buttonCentre("OK").x, 0); // the older alert waits hidden
    // Three buttons stand one under the other.
    EXPECT_LT(buttonCentre("Jeden").y, buttonCentre("Dwa").y);
    const Point trzy = buttonCentre("Trzy");
    t.tap(trzy.x, trzy.y);
    t.advance(1);
    EXPECT_EQ(answers, (std::vector<std::string> { "second 3" }));
    // Once the newer alert has gone, the older one is shown again by itself.
    EXPECT_GT(buttonCentre("OK").x, 0);
    native().cancelAlert(first);
    native().cancelAlert(first); // once gone, nothing more happens
    // A cancelled alert still calls its callback, with 0, which no button can give. The second
    // cancel with the same handle adds no answer.
    EXPECT_EQ(answers, (std::vector<std::string> { "second 3", "first 0" }));
}

TEST_F(NativeTest, AndroidAlertsLookLikeDialogsAndStillAnswerByNumber)
{
    // Set before the alert is shown, so that it is built in this look.
    native().look = Native::Look::android;
    int pressed = 0;
    native().showAlert("Kalvo", "IP jest już na liście.", { "Tak", "Nie" }, [&](int b) { pressed = b; });
    t.advance(300);
    // The first button stands on the right.
    EXPECT_GT(buttonCentre("Tak").x, buttonCentre("Nie").x);
    const Point tak = buttonCentre("Tak");
    t.tap(tak.x, tak.y);
    t.advance(1);
    EXPECT_EQ(pressed, 1);
}

TEST_F(NativeTest, TheActivityIndicatorSpinsOverEverythingAndTakesNoTouches)
{
    int taps = 0;
    auto& under = t->display().newRect(t->stage(), 160, 240, 320, 480);
    // The comma expression counts the tap and then returns true, so the tap is handled.
    under.tapListener = [&](TapEvent&) { return ++taps, true; };
    native().setActivityIndicator(true);
    // The alert is added after the indicator, which must still be the overlay's last child and so
    // be drawn on top. An alert without a callback is allowed.
    native().showAlert("Kalvo", "", { "OK" }, nullptr);
    auto& overlay = t->stage().overlay();
    EXPECT_EQ(overlay.child(overlay.numChildren() - 1).name, "activityIndicator");
    // Removes the modal alert, which would otherwise stop the tap below; only the indicator is
    // then left above the rectangle.
    native().pressAlertButton(1);

    t.tap(160, 240);
    EXPECT_EQ(taps, 1);
    // Relies on how the indicator is built: a group whose second child is the group of spokes. The
    // casts are unchecked, so a change of that structure must be followed here.
    auto& spokes = static_cast<Group&>(static_cast<Group&>(overlay.child(overlay.numChildren() - 1)).child(1));
    const double before = spokes.rotation;
    t.advance(250);
    EXPECT_NE(spokes.rotation, before);
    native().setActivityIndicator(false);
    EXPECT_EQ(overlay.numChildren(), 0u);
    // Switching the indicator off must also leave no timer behind that would keep running for
    // nothing.
    EXPECT_EQ(t->scheduler().timerCount(), 0u);
}

TEST_F(NativeTest, AScrollContainerClipsItsContentAndTakesOverATouchMidMove)
{
    // The box covers y from 100 to 300. Its ten rows of 50 units make 500, so the content can move
    // by at most 300.
    auto& scroll = native().newScrollContainer(t->stage(), 0, 100, 320, 200);
    std::vector<std::string> log;
    for (int i = 0; i < 10; ++i) {
        auto& row = t->display().newRect(scroll.content(), 160, 25 + 50 * i, 320, 50);
        // `i` is copied because the loop's variable is gone when the listener runs; `row` refers
        // to the object itself, which stays.
        row.touchListener = [&, i, &row = row](TouchEvent& e) {
            log.push_back(std::to_string(i) + ":" + std::string(phaseName(e.phase)));
            // With the focus, the row goes on hearing this touch even when the finger leaves it.
            if (e.phase == TouchPhase::began)
                t->stage().setFocus(&row, e.id);
            // The limit is measured from where the touch began, at 140: the move to 135 is 5 and
            // stays with the row, the move to 120 is 20 and hands it over.
            if (e.phase == TouchPhase::moved && std::abs(e.y - e.yStart) > 10)
                scroll.takeFocus(e);
            return true;
        };
    }
    // Row 6 lies below the container's box: not touchable there.
    t.tap(160, 100 + 325);
    EXPECT_TRUE(log.empty());

    t.down(160, 140);
    t.move(160, 135);
    t.move(160, 120); // more than 10: the row hands the touch over
    t.move(160, 40);
    t.up(160, 40);
    // After the handover the row hears neither the last move nor the end of the touch.
    EXPECT_EQ(log, (std::vector<std::string> { "0:began", "0:moved", "0:moved" }));
    // Scrolling counts from the point of the handover: 120 to 40 gives 80, and the 20 units moved
    // before it are not made up.
    EXPECT_DOUBLE_EQ(scroll.scrollY(), -80);

    // Dragging far past the end stops at the last row.
    t.drag(160, 290, 160, -400, 200);
    // The box's 200 less the content's 500: the last row then ends at the bottom edge.
    EXPECT_DOUBLE_EQ(scroll.scrollY(), -300);
    t.drag(160, 110, 160, 900, 200);
    // Dragging the other way stops where the first row meets the top edge.
    EXPECT_DOUBLE_EQ(scroll.scrollY(), 0);
}
