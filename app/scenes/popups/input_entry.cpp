/*
 * Builds the screen that the address and name popups have in common and runs it from opening to
 * closing. The constructor creates everything but leaves the field hidden and the keys inactive;
 * the autoStart hook enables the keys, and nativeEffectFinished reveals the field. The return key
 * and "OK" both lead to the derived class's submit(), which decides whether to call closeWith().
 * Each way of closing ends in closeWith(), which removes the field and passes the derived class's
 * answer() to the director.
 */
#include "app/scenes/popups/input_entry.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "engine/Engine.h"

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double closeKeyWidth = 80;
constexpr double closeKeyHeight = 40;
constexpr double barInset = 40;
constexpr double barHeight = 40;
// Measured from the screen's bottom to the middle of the bar, not to its edge.
constexpr double barAboveBottom = 236;
constexpr double barAboveBottomAndroid = 250;
constexpr double okInset = 10;
constexpr double fieldLeftOfCentre = 15;
constexpr double fieldNarrowing = 40;
constexpr double fieldFontSize = 20;
constexpr double dim = 0.8;

}

// A popup that closed without a result gives the same answer as one whose result has neither
// member.
EntryAnswer entryAnswerFrom(const std::optional<Value>& result)
{
    if (!result)
        return {};
    return { .ip = member<std::string>(*result, "ip"), .name = member<std::string>(*result, "name") };
}

InputEntry::InputEntry(AppContext& context, std::string initialText, std::string analyticsEvent)
    : View(context)
    , m_analyticsEvent(std::move(analyticsEvent))
{
    auto& display = context.engine.display();
    const double w = display.contentWidth();
    const double h = display.contentHeight();
    const bool android = context.settings.isAndroid();
    auto& dimmed = display.newRect(*this, display.centerX(), display.centerY(), w, h);
    dimmed.setFillColor(0, 0, 0, dim);

    // The key is at the right edge on Android and at the left elsewhere, in both cases just under
    // the status bar.
    m_closeKey = &newButton(context, this, android ? w - closeKeyWidth / 2 : closeKeyWidth / 2, context.settings.statusBarHeight + closeKeyHeight / 2, closeKeyWidth, closeKeyHeight,
        { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
    display.newImageRect(*m_closeKey, "art/help-close.png", closeKeyWidth, closeKeyHeight);

    const double barWidth = w - barInset;
    const double barY = barTop() + barHeight / 2;
    auto& bar = display.newRect(*this, w / 2, barY, barWidth, barHeight);
    bar.setFillColor(200 / 255.0, 212 / 255.0, 225 / 255.0);
    const double barRight = w / 2 + barWidth / 2;
    newText(context, this, std::string(context.strings["ok"]), barRight - okInset, barY, context.css["options_input_ok"], "right", "center");
    // "OK" takes the touches of the bar right of the field.
    const double fieldWidth = barWidth - fieldNarrowing;
    // On a 320 wide screen the bar ends at 300 and the field at 160 - 15 + 120 = 265, which leaves
    // "OK" a 35 wide touch area centred at 282.5. Those 35 are the same on any width.
    const double fieldRight = w / 2 - fieldLeftOfCentre + fieldWidth / 2;
    m_ok = &newButton(context, this, (fieldRight + barRight) / 2, barY, barRight - fieldRight, barHeight, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });

    ScaledTextField scaled = newScaledTextField(context, this, w / 2 - fieldLeftOfCentre, barY, fieldWidth, fieldFontSize);
    TextField& field = scaled.field;
    field.hasBackground = false;
    field.setText(std::move(initialText));
    field.isVisible = false; // until the opening effect has ended
    // submit() is pure virtual here, so it must not be called during this constructor; the
    // listener runs only on later input, when the derived object is complete.
    field.userInput = [this](const TextInputEvent& event) {
        if (event.phase == TextInputEvent::Phase::submitted)
            submit(event.text);
    };
    m_field = Weak<TextField>(field);

    on(hook::autoStart, [this] { start(); });
    on(hook::nativeEffectFinished, [this] { showField(); });
    // Closing from outside does not go through submit(): a text passed in is answered without
    // being saved, and a value that is not a string counts as a close without text.
    on(hook::closeScene, [this](const Value& text) { closeWith(text.is_string() ? std::optional(text.get<std::string>()) : std::nullopt); });
    on(hook::autoClean, [this] { removeField(); });
}

double InputEntry::closeKeyBottom() const
{
    return context.settings.statusBarHeight + closeKeyHeight;
}

// For a content height of 480 this is 480 - 236 - 20 = 224, and 210 on Android. Derived
// constructors place their own texts by it.
double InputEntry::barTop() const
{
    const double aboveBottom = context.settings.isAndroid() ? barAboveBottomAndroid : barAboveBottom;
    return context.engine.display().contentHeight() - aboveBottom - barHeight / 2;
}

void InputEntry::start()
{
    m_closeKey->enable("touch", ButtonPhase::ended, [this](const ButtonEvent&) { closeWith(std::nullopt); });
    m_ok->enable("touch", ButtonPhase::release, [this](const ButtonEvent&) {
        // closeWith() removes the field, so a late tap on "OK" finds none and submits nothing.
        if (TextField* field = m_field.get())
            submit(field->text());
    });
    context.analytics.logEvent(m_analyticsEvent);
}

void InputEntry::showField()
{
    if (TextField* field = m_field.get()) {
        field->isVisible = true;
        context.engine.native().setKeyboardFocus(field);
    }
}

// Called by closeWith() and again by the autoClean hook, hence the check for a field that is
// already gone. The keyboard focus is released first, while the field still exists, and only if
// this field has it.
void InputEntry::removeField()
{
    TextField* field = m_field.get();
    if (!field)
        return;
    auto& native = context.engine.native();
    if (native.keyboardFocus() == field)
        native.setKeyboardFocus(nullptr);
    field->removeSelf();
}

void InputEntry::refuse(const std::string& message)
{
    context.engine.native().showAlert(std::string(context.strings["companyName"]), message, { std::string(context.strings["ok"]) }, guard([](int) {}));
}

// The first close wins: `m_closing` is never reset, so a second key press or hook cannot close
// another popup or answer twice. The field goes before the director is told to close.
void InputEntry::closeWith(const std::optional<std::string>& text)
{
    if (m_closing)
        return;
    m_closing = true;
    removeField();
    context.director->closePopup(answer(text));
}

}
