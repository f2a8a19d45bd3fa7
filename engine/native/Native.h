#pragma once

#include "engine/core/Scheduler.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Group.h"
#include "engine/display/Text.h"
#include "engine/input/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Display;
class Scheduler;
class Transitions;
class TextField;

// A change of a text field, as the phone's own fields report them.
struct TextInputEvent {
    enum class Phase { began, editing, submitted, ended };
    Phase phase = Phase::editing;
    std::string text;          // the field's text after the change
    std::string oldText;       // before it
    std::string newCharacters; // what was inserted ("" for a deletion)
    int numDeleted = 0;        // characters removed
    int startPosition = 0;     // character position of the change
    TextField* target = nullptr;
};

// A single-line native-style text field. Like the phone's native views it is drawn over the
// display tree (after every display object, before alerts), wherever its parents place it.
// Typing reaches it only while it has the keyboard focus (Native::setKeyboardFocus); a touch
// that ends on it gives it the focus.
class TextField : public DisplayObject {
public:
    TextField(double width, double height) : DisplayObject(ObjectKind::Native), width(width), height(height) {}
    double width;
    double height;
    double fontSize = 17; // screen points (Native::pixelsPerPoint converts)
    std::string fontName; // empty: the platform's system font
    bool hasBackground = true;
    TextAlign align = TextAlign::left;
    std::string placeholder;
    Color textColor { 0, 0, 0, 1 };

    const std::string& text() const { return m_text; }
    // Sets the text without reporting a change (as the phone's fields do).
    void setText(std::string text) { m_text = std::move(text); }
    // Text being composed by an input method, shown after the text until it is committed.
    const std::string& composition() const { return m_composition; }
    void setComposition(std::string text) { m_composition = std::move(text); }

    std::function<void(const TextInputEvent&)> userInput;

    // Input from the keyboard: inserts UTF-8 text at the end, or deletes the last character
    // (however many bytes it takes), or submits; each reports one event.
    void insertText(const std::string& text);
    void deleteBackward();
    void submit();

    Bounds localBounds() const override { return anchoredBox(width, height, anchorX, anchorY); }

private:
    friend class Native;
    void report(TextInputEvent::Phase phase);

    std::string m_text;
    std::string m_composition;
};

// A ready-made vertical scroll container: content in `content()`, dragged by the finger and
// clipped to its box (its top-left corner stands at x, y). A control inside it can hand it an
// ongoing touch (`takeFocus`) in the middle of a move; the content then follows the finger.
class ScrollContainer : public Container {
public:
    ScrollContainer(Scheduler& scheduler, double width, double height);
    ~ScrollContainer() override;
    Group& content() { return *m_content; }
    // Takes over the touch of `event` from whatever had it: later phases scroll this container.
    void takeFocus(const TouchEvent& event);
    // Height of the scrollable content (default: the content's own bounds).
    void setScrollHeight(double height) { m_scrollHeight = height; }
    // The content's offset: 0 at the top, negative when scrolled down.
    double scrollY() const;
    // Scrolls to an offset, kept within the content.
    void scrollTo(double y);

private:
    bool onTouch(TouchEvent& event);
    double lowestOffset() const;
    Scheduler& m_scheduler;
    Group* m_content;
    double m_scrollHeight = 0;
    double m_lastY = 0;
    bool m_dragging = false;
};

// The phone's native controls, drawn by the engine in the stage's overlay. Nothing here waits:
// an alert returns at once and reports its button through its callback, on a later turn.
class Native {
public:
    // How alerts look: the iOS alert or the Android dialog.
    enum class Look { ios, android };

    Native(Display& display, Scheduler& scheduler, Transitions& transitions);
    ~Native();

    Look look = Look::ios;
    const Display& display() const { return m_display; }
    // Screen pixels per screen point, for text fields' font sizes: the shell sets it for the
    // simulated device (1 in the desktop simulator, where a point is a pixel).
    double pixelsPerPoint = 1;
    // Content units per screen point.
    double contentUnitsPerPoint() const;

    // Shows a modal alert; `onDismiss` gets the pressed button's number from 1 (0 when the
    // alert was cancelled by code). Alerts stack; the newest is on top and takes every touch.
    uint64_t showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int button)> onDismiss);
    // Closes an alert without a button; its callback gets 0. Unknown ids do nothing.
    void cancelAlert(uint64_t alert);
    // The alerts on screen, oldest first (title, message, buttons).
    struct AlertInfo {
        uint64_t id;
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
    };
    std::vector<AlertInfo> alerts() const;
    // Presses button `button` (from 1) of the topmost alert, as a tap would.
    void pressAlertButton(int button);

    // A field centred at x, y in `parent`; a touch that ends on it gives it the keyboard.
    TextField& newTextField(Group& parent, double x, double y, double width, double height);
    // Gives the keyboard to a field (null takes it away); the system keyboard follows it. The
    // field losing the focus reports `ended`, the one gaining it `began`.
    void setKeyboardFocus(TextField* field);
    TextField* keyboardFocus() const { return m_focus.get(); }
    // Whether the system keyboard should be up: a field has the focus and is on screen.
    bool keyboardShown() const;

    // Keyboard input for the focused field (nothing happens without one). Typed or pasted text
    // is one change event per call; backspace deletes a whole character; return submits.
    // While an input method composes, backspace and return belong to it.
    void typeText(const std::string& text);
    void pressBackspace();
    void pressReturn();
    void setComposition(const std::string& text);

    // The system's busy spinner over everything, taking no touches.
    void setActivityIndicator(bool on);
    bool activityIndicatorShown() const { return m_indicatorOn; }

    ScrollContainer& newScrollContainer(Group& parent, double x, double y, double width, double height);

private:
    struct Alert;
    void buildAlertView(Alert& alert);
    void dismiss(uint64_t id, int button);
    void restack();

    Display& m_display;
    Scheduler& m_scheduler;
    Transitions& m_transitions;
    std::vector<std::unique_ptr<Alert>> m_alerts;
    uint64_t m_nextAlert = 1;
    Weak<TextField> m_focus;
    bool m_indicatorOn = false;
    Weak<Group> m_indicator;
    TimerHandle m_spin;
};

}
