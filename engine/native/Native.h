#pragma once

#include "engine/display/DisplayObject.h"
#include "engine/display/Group.h"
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

// A single-line native-style text field, drawn by the engine over the display tree. Typing
// reaches it only while it has the keyboard focus (Native::setKeyboardFocus).
class TextField : public DisplayObject {
public:
    TextField(double width, double height) : DisplayObject(ObjectKind::Native), width(width), height(height) {}
    double width;
    double height;
    double fontSize = 17; // screen points
    bool hasBackground = true;
    std::string placeholder;
    Color textColor { 0, 0, 0, 1 };

    const std::string& text() const { return m_text; }
    // Sets the text without reporting a change (as the phone's fields do).
    void setText(std::string text) { m_text = std::move(text); }

    std::function<void(const TextInputEvent&)> userInput;

    // Input from the keyboard: inserts UTF-8 text at the end, or deletes the last character,
    // or submits; each reports one event.
    void insertText(const std::string& text);
    void deleteBackward();
    void submit();

    Bounds localBounds() const override { return anchoredBox(width, height, anchorX, anchorY); }

private:
    std::string m_text;
};

// A ready-made vertical scroll container: content in `content()`, dragged by the finger. A
// control inside it can hand it an ongoing touch (`takeFocus`) in the middle of a move.
class ScrollContainer : public Group {
public:
    ScrollContainer(Scheduler& scheduler, double width, double height);
    ~ScrollContainer() override;
    double width;
    double height;
    Group& content() { return *m_content; }
    // Takes over the touch of `event` from whatever had it: later phases scroll this container.
    void takeFocus(const TouchEvent& event);
    void setScrollHeight(double height) { m_scrollHeight = height; }
    double scrollY() const;
    Bounds localBounds() const override { return anchoredBox(width, height, anchorX, anchorY); }

private:
    bool onTouch(TouchEvent& event);
    Scheduler& m_scheduler;
    Group* m_content;
    double m_scrollHeight = 0;
    double m_lastY = 0;
    bool m_dragging = false;
};

// The phone's native controls, drawn by the engine in the stage's overlay.
class Native {
public:
    Native(Display& display, Scheduler& scheduler, Transitions& transitions);
    ~Native();

    // Shows a modal alert; `onDismiss` gets the pressed button's number from 1 (0 when the
    // alert was cancelled by code). Alerts stack; the newest is on top.
    uint64_t showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int button)> onDismiss);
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

    TextField& newTextField(Group& parent, double x, double y, double width, double height);
    // Gives the keyboard to a field (null takes it away); the system keyboard follows it.
    void setKeyboardFocus(TextField* field);
    TextField* keyboardFocus() const { return m_focus.get(); }

    // The system's busy spinner over everything, taking no touches.
    void setActivityIndicator(bool on);
    bool activityIndicatorShown() const { return m_indicatorOn; }

    ScrollContainer& newScrollContainer(Group& parent, double x, double y, double width, double height);

private:
    struct Alert;
    void layoutAlert(Alert& alert);
    void dismiss(uint64_t id, int button);

    Display& m_display;
    Scheduler& m_scheduler;
    Transitions& m_transitions;
    std::vector<std::unique_ptr<Alert>> m_alerts;
    uint64_t m_nextAlert = 1;
    Weak<TextField> m_focus;
    bool m_indicatorOn = false;
    Weak<DisplayObject> m_indicator;
};

}
