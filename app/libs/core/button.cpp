/*
 * Turns the touches on a rectangle into button phases and shows feedback while a finger is on it.
 * enable installs the touch listener with the first handler; onTouch then follows a touch from
 * began through moved to ended, and closes it with a swipe or with release and openInput. isFocus
 * says that a touch is being followed, isInside that the finger is over the button. A handler may
 * destroy the button, so onTouch checks a Weak of it before using its members again.
 */
#include "app/libs/AppContext.h"
#include "app/libs/core/extend.h"
#include "engine/Engine.h"

#include <cmath>

namespace kalvo {

namespace {

constexpr double swipeDistance = 100;
// Measured up or down from the button's centre, not from where the finger came down.
constexpr double handOverDistance = 10;

}

Button::Button(AppContext& context, double width, double height, ButtonOptions options)
    : touchEffect(options.touchEffect)
    , takeFocusToObject(std::move(options.takeFocusToObject))
    , width(width)
    , height(height)
    , m_context(context)
{
    bgObject = &add<engine::Rect>(width, height);
    // A transparent background (or one faded out by the feedback) still takes touches; a
    // button hidden with isVisible takes none.
    bgObject->isHitTestable = true;
    const auto c = unpackColor(options.rectColor);
    bgObject->setFillColor(c[0], c[1], c[2], c[3]);
}

// Kinds other than "touch" are ignored. A button has one handler per phase: a later one replaces
// it, and an empty one silences that phase. Until the first handler is set there is no touch
// listener, so no feedback either.
void Button::enable(std::string_view kind, ButtonPhase phase, Handler handler)
{
    if (kind != "touch")
        return;
    if (!m_active) {
        m_active = true;
        touchListener = [this](engine::TouchEvent& event) { return onTouch(event); };
    }
    m_handlers[static_cast<size_t>(phase)] = std::move(handler);
}

void Button::call(ButtonPhase phase, ButtonEvent event)
{
    // A copy: the handler may replace itself, or remove the button.
    Handler handler = m_handlers[static_cast<size_t>(phase)];
    if (!handler)
        return;
    event.phase = phase;
    handler(event);
}

bool Button::onTouch(const engine::TouchEvent& touch)
{
    auto& stage = m_context.engine.stage();
    const ButtonEvent event { .phase = ButtonPhase::began, .x = touch.x, .y = touch.y, .xStart = touch.xStart, .yStart = touch.yStart, .time = touch.time, .id = touch.id, .target = this };
    engine::Weak<Button> self(this);

    switch (touch.phase) {
    case engine::TouchPhase::began: {
        call(ButtonPhase::began, event);
        if (!self)
            return true;
        // The parents' offsets are summed once, at touch-down, so that moved can compare the touch
        // with the button's centre on the stage. With x = 50 in a parent at 100 and a width of 80,
        // the finger is inside from 110 to 190.
        parentX = parentY = 0;
        for (auto* p = parent(); p; p = p->parent()) {
            parentX += p->x;
            parentY += p->y;
        }
        feedbackIn();
        stage.setFocus(this, touch.id);
        isFocus = isInside = true;
        return true;
    }
    case engine::TouchPhase::moved: {
        if (!isFocus)
            return true;
        const double dx = std::abs(touch.x - (x + parentX));
        const double dy = std::abs(touch.y - (y + parentY));
        call(ButtonPhase::moved, event);
        if (!self)
            return true;
        // Once the other object has taken the touch, isFocus is false, so later events of that
        // touch are dropped: neither ended nor release is reported for it.
        if (takeFocusToObject && dy > handOverDistance && takeFocusToObject(touch)) {
            // The touch belongs to the other object now.
            if (!self)
                return true;
            feedbackOut();
            parentX = parentY = 0;
            isFocus = isInside = false;
            return true;
        }
        const bool within = dx <= width / 2 && dy <= height / 2;
        if (isInside && !within) {
            isInside = false;
            feedbackOut();
        } else if (!isInside && within) {
            isInside = true;
            feedbackIn();
        }
        return true;
    }
    case engine::TouchPhase::ended:
    case engine::TouchPhase::cancelled: {
        if (!isFocus)
            return true;
        // The state is put back to rest before the handlers run, as they may remove the button;
        // wasInside keeps what the choice below needs.
        parentX = parentY = 0;
        stage.setFocus(nullptr, touch.id);
        isFocus = false;
        feedbackOut();
        const bool wasInside = isInside;
        isInside = false;
        call(ButtonPhase::ended, event);
        if (!self)
            return true;
        // Positive means to the left: down at 300 and up at 150 gives 150, a swipeLeft. Exactly
        // 100 is still no swipe. A swipe counts wherever the finger ends, release only inside the
        // button.
        const double travel = touch.xStart - touch.x;
        if (travel > swipeDistance)
            call(ButtonPhase::swipeLeft, event);
        else if (travel < -swipeDistance)
            call(ButtonPhase::swipeRight, event);
        else if (wasInside) {
            call(ButtonPhase::release, event);
            if (self)
                call(ButtonPhase::openInput, event);
        }
        return true;
    }
    }
    return true;
}

void Button::runEffect(engine::DisplayObject& object, engine::Tween tween)
{
    // A new feedback replaces the one still running, so the two never fight over a property.
    tween.tag = "button";
    m_effect = m_context.engine.transitions().to(object, std::move(tween));
}

void Button::feedbackIn()
{
    // A touchIn hook replaces the built-in effect; it runs as a copy, so it may set touchIn anew.
    if (touchIn) {
        auto hook = touchIn;
        hook(*this);
        return;
    }
    using engine::Easing;
    switch (touchEffect) {
    case TouchEffect::none: return;
    case TouchEffect::scale: return runEffect(*this, { .xScale = 0.9, .yScale = 0.9, .time = 500, .easing = Easing::outElastic });
    case TouchEffect::alpha: return runEffect(*this, { .alpha = 0.5, .time = 100, .easing = Easing::inOutQuad });
    case TouchEffect::alphaSoft: return runEffect(*this, { .alpha = 0.9, .time = 100, .easing = Easing::inOutQuad });
    case TouchEffect::alphaInverse: return runEffect(*this, { .alpha = 0.1, .time = 100, .easing = Easing::inOutQuad });
    case TouchEffect::alphaOptions: return runEffect(*bgObject, { .alpha = 0.1, .time = 100, .easing = Easing::inOutQuad });
    }
}

void Button::feedbackOut()
{
    if (touchOut) {
        auto hook = touchOut;
        hook(*this);
        return;
    }
    using engine::Easing;
    switch (touchEffect) {
    case TouchEffect::none: return;
    case TouchEffect::scale: return runEffect(*this, { .xScale = 1, .yScale = 1, .time = 500, .easing = Easing::outElastic });
    case TouchEffect::alpha:
    case TouchEffect::alphaSoft: return runEffect(*this, { .alpha = 1, .time = 100, .easing = Easing::inOutQuad });
    // This effect rests at alpha 0 and shows at 0.1 while pressed.
    case TouchEffect::alphaInverse: return runEffect(*this, { .alpha = 0, .time = 100, .easing = Easing::inOutQuad });
    case TouchEffect::alphaOptions: return runEffect(*bgObject, { .alpha = 0, .time = 100, .easing = Easing::inOutQuad });
    }
}

Button& newButton(AppContext& context, engine::Group* parent, double x, double y, double width, double height, ButtonOptions options)
{
    auto& display = context.engine.display();
    auto& button = (parent ? *parent : display.stage()).add<Button>(context, width, height, std::move(options));
    button.x = x;
    button.y = y;
    return button;
}

}
