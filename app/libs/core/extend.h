#pragma once

// The app's additions to the platform's facilities: text factories that take a text style,
// buttons with touch phases, swipes and feedback, native text fields sized in content units,
// colour and date helpers, and the debug console writer.

#include "app/libs/core/View.h"
#include "app/libs/css.h"
#include "engine/anim/Transitions.h"
#include "engine/display/Group.h"
#include "engine/display/Shapes.h"
#include "engine/display/Text.h"
#include "engine/input/Touch.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

namespace engine {
class Clock;
class Console;
class DisplayObject;
class TextField;
}

namespace kalvo {

struct AppContext;

// ---- Console writer ------------------------------------------------------------------------

// One argument of `print`: nothing (written "nil"), a text, number or flag, a dynamic value
// (records and lists are dumped below the line), or a display object.
class PrintValue {
public:
    PrintValue(std::nullopt_t) {}
    PrintValue(const char* text) : m_value(text ? Value(text) : Value()) {}
    PrintValue(std::string_view text) : m_value(std::string(text)) {}
    PrintValue(const std::string& text) : m_value(text) {}
    PrintValue(bool flag) : m_value(flag) {}
    template<class T>
        requires std::is_arithmetic_v<T>
    PrintValue(T number) : m_value(number)
    {
    }
    PrintValue(const Value& value) : m_value(value) {}
    PrintValue(const engine::DisplayObject& object) : m_value(&object) {}
    PrintValue(const engine::DisplayObject* object) : m_value(object) {}
    template<class T>
    PrintValue(const std::optional<T>& value) : PrintValue(value ? PrintValue(*value) : PrintValue(std::nullopt))
    {
    }

    const std::variant<std::monostate, Value, const engine::DisplayObject*>& value() const { return m_value; }

private:
    std::variant<std::monostate, Value, const engine::DisplayObject*> m_value;
};

// The console writer, chosen once: with `enabled` (the profile's isDebug) each call writes
//     " <file> <line>: \t<value>\t<value>\t..."
// where <file> is the caller's source file name without folder and extension; a change of
// file from the previous call writes an empty line first; records and lists among the values
// are dumped below, one field a line, indented two spaces a level, cut after seven levels.
// Disabled, it writes nothing.
//
//     context.print({ "Statu Bar: ", height });
class DebugWriter {
public:
    DebugWriter(engine::Console& console, bool enabled) : m_console(console), m_enabled(enabled) {}

    void operator()(std::initializer_list<PrintValue> values, std::source_location where = std::source_location::current());
    bool enabled() const { return m_enabled; }

private:
    engine::Console& m_console;
    bool m_enabled;
    std::string m_lastFile;
};

// ---- Texts ---------------------------------------------------------------------------------

// Alignment words: horizontally "left", "right", anything else centre; vertically "top",
// "bottom", anything else centre.
//
// A single-line text at (x, y), each rounded up to a whole number, anchored by the alignment
// words, in the style's font, size and colour (missing: the system font, 10, white). The text
// goes into `parent`, or onto the stage when parent is null.
engine::Text& newText(AppContext& context, engine::Group* parent, std::string text, double x, double y, const TextStyle& style = {}, std::string_view alignX = {}, std::string_view alignY = {});
// The platform's plain form, handed on unchanged: a text on the stage centred on (x, y).
engine::Text& newText(AppContext& context, std::string text, double x, double y, std::string fontName, double fontSize);
// A text wrapped to `width` (a `height` of 0: as tall as its lines) at (x, y) rounded to the
// nearest whole number; its lines aligned by `alignX`, the box anchored by both words. A font
// whose name contains "italic" gets one space appended, so the last slanted letter shows.
engine::Text& newTextMulti(AppContext& context, engine::Group* parent, std::string text, double x, double y, double width, double height, const TextStyle& style = {}, std::string_view alignX = {}, std::string_view alignY = {});

// ---- Buttons -------------------------------------------------------------------------------

// The built-in touch feedback of a button (transitions tagged "button").
enum class TouchEffect {
    none,         // nothing
    scale,        // scale to 0.9 and back, 500 ms, elastic out (the default)
    alpha,        // opacity to 0.5 and back, 100 ms
    alphaSoft,    // opacity to 0.9 and back, 100 ms
    alphaInverse, // opacity to 0.1, back to 0, 100 ms
    alphaOptions, // the background's opacity to 0.1, back to 0, 100 ms
};

// The phases a button reports. `ended` always comes when a touch it owns ends; after it at
// most one of `swipeLeft` (moved more than 100 to the left), `swipeRight` (more than 100 to
// the right) or `release` followed by `openInput` (lifted inside the button).
enum class ButtonPhase { began, moved, ended, release, swipeLeft, swipeRight, openInput };

class Button;

struct ButtonEvent {
    ButtonPhase phase = ButtonPhase::began;
    double x = 0;
    double y = 0;
    double xStart = 0;
    double yStart = 0;
    double time = 0;
    int id = 0;
    Button* target = nullptr;
};

struct ButtonOptions {
    ColorList rectColor { 60, 80, 120 };
    TouchEffect touchEffect = TouchEffect::scale;
    // Asked during a move of more than 10 vertically whether the touch goes to another object
    // (a scrolling container); answering true means it has moved the touch focus there.
    std::function<bool(const engine::TouchEvent&)> takeFocusToObject;
};

// A group with a background rectangle (`bgObject`) of width × height centred on its origin.
// Touches it takes focus of; they never reach what lies below it.
class Button final : public engine::Group {
public:
    using Handler = std::function<void(const ButtonEvent&)>;

    Button(AppContext& context, double width, double height, ButtonOptions options);

    // Stores `handler` for `phase`; the first call for kind "touch" attaches the listener.
    void enable(std::string_view kind, ButtonPhase phase, Handler handler);
    // Whether the touch listener is attached.
    bool isTouchActive() const { return m_active; }

    engine::Rect* bgObject = nullptr;
    TouchEffect touchEffect;
    // Replace the built-in feedback on touch-in / touch-out when set.
    std::function<void(Button&)> touchIn;
    std::function<void(Button&)> touchOut;
    std::function<bool(const engine::TouchEvent&)> takeFocusToObject;

    const double width;
    const double height;
    double parentX = 0; // summed position of the ancestors while a touch is owned
    double parentY = 0;
    bool isFocus = false;  // owns the touch
    bool isInside = false; // the finger is within the button

private:
    bool onTouch(const engine::TouchEvent& event);
    void call(ButtonPhase phase, ButtonEvent event);
    void feedbackIn();
    void feedbackOut();
    void runEffect(engine::DisplayObject& object, engine::Tween tween);

    AppContext& m_context;
    std::array<Handler, 7> m_handlers;
    bool m_active = false;
    engine::Restartable<engine::TransitionHandle> m_effect;
};

// A button at (x, y) in `parent` (or on the stage when parent is null).
Button& newButton(AppContext& context, engine::Group* parent, double x, double y, double width, double height, ButtonOptions options = {});

// ---- Native text fields --------------------------------------------------------------------

struct ScaledTextField {
    engine::TextField& field;
    double nativeFontSize; // the font size given to the native field, in screen points
};

// A native single-line text field centred at (x, y), `width` wide, whose font matches
// `fontSize` content units on this device; in `parent`, or over everything when null.
ScaledTextField newScaledTextField(AppContext& context, engine::Group* parent, double x, double y, double width, double fontSize = 0);

// ---- Colours, dates ------------------------------------------------------------------------

// A colour list as four components 0 to 1; a missing component counts as full.
std::array<double, 4> unpackColor(const ColorList& color);
engine::Color toColor(const ColorList& color);
// The dynamic form: a value that is not a list writes a console warning and gives nothing.
std::optional<std::array<double, 4>> unpackColor(AppContext& context, const Value& color);

// Local time "HH:MM" (24-hour clock) and date "YYYY-MM-DD" of a Unix time (default: now).
std::string timeAsString(const engine::Clock& clock, std::optional<double> seconds = std::nullopt);
std::string dateAsString(const engine::Clock& clock, std::optional<double> seconds = std::nullopt);

}
