/*
 * Builds alerts, text fields, scroll containers and a busy spinner out of ordinary display
 * objects, with alerts and spinner placed in the stage's overlay. showAlert builds a view, stores
 * its record in m_alerts and calls restack, which shows the newest; button presses and
 * cancellations all end in dismiss, which removes the record and then calls back. Keyboard input
 * goes to the one field in m_focus. Views and fields are held weakly, so each use checks that the
 * object still exists.
 */
#include "engine/native/Native.h"

#include "engine/anim/Transitions.h"
#include "engine/core/Scheduler.h"
#include "engine/display/Display.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The looks of the two platforms' alerts, in content units.
struct AlertStyle {
    double width;
    double cornerRadius;
    double padding;
    double titleGap;
    double buttonHeight;
    double dim;
    Color panel;
    Color titleColor;
    Color messageColor;
    Color buttonColor;
    Color pressedColor;
    std::string titleFont;
    std::string messageFont;
    std::string buttonFont;
    double titleSize;
    double messageSize;
    double buttonSize;
    TextAlign textAlign;
};

// Picks sizes, colours and fonts for a platform. The width leaves 20 units free on each side of a
// narrow screen: at a content width of 300 both looks are 260 wide, at 320 they reach their full
// 280 and 270.
AlertStyle styleFor(Native::Look look, double contentWidth)
{
    if (look == Native::Look::android) {
        return { std::min(280.0, contentWidth - 40), 2, 24, 14, 48, 0.6, { 1, 1, 1, 1 }, { 0.13f, 0.13f, 0.13f, 1 }, { 0.46f, 0.46f, 0.46f, 1 },
            { 0, 0.588f, 0.533f, 1 }, { 0.87f, 0.87f, 0.87f, 1 }, "Roboto-Medium", "Roboto-Regular", "Roboto-Medium", 18, 14, 14, TextAlign::left };
    }
    return { std::min(270.0, contentWidth - 40), 12, 18, 6, 44, 0.4, { 0.97f, 0.97f, 0.97f, 1 }, { 0, 0, 0, 1 }, { 0.1f, 0.1f, 0.1f, 1 },
        { 0, 0.478f, 1, 1 }, { 0.85f, 0.85f, 0.85f, 1 }, "Helvetica-Bold", "Helvetica", "Helvetica", 17, 13, 17, TextAlign::center };
}

void paint(DisplayObject& object, const Color& color)
{
    object.fill = color;
}

}

struct Native::Alert {
    AlertInfo info;
    std::function<void(int)> onDismiss;
    Weak<Group> view;
    bool closing = false;
};

Native::Native(Display& display, Scheduler& scheduler, Transitions& transitions)
    : m_display(display)
    , m_scheduler(scheduler)
    , m_transitions(transitions)
{
}

Native::~Native()
{
    // The spin timer belongs to the scheduler, so it is stopped here.
    m_spin.cancel();
}

double Native::contentUnitsPerPoint() const
{
    return pixelsPerPoint * m_display.contentScale;
}

uint64_t Native::showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int)> onDismiss)
{
    auto alert = std::make_unique<Alert>();
    alert->info = AlertInfo { m_nextAlert++, title, message, buttons };
    alert->onDismiss = std::move(onDismiss);
    // The view must exist and the record must be in m_alerts before restack can order it. The id
    // is read before the record is moved away.
    buildAlertView(*alert);
    const uint64_t id = alert->info.id;
    m_alerts.push_back(std::move(alert));
    restack();
    return id;
}

void Native::buildAlertView(Alert& alert)
{
    const double w = m_display.contentWidth(), h = m_display.contentHeight();
    const AlertStyle style = styleFor(look, w);
    auto& view = m_display.newGroup(m_display.stage().overlay());
    view.name = "alert";

    // The dim takes every touch: the alert is modal.
    auto& dim = m_display.newRect(view, w / 2, h / 2, w, h);
    dim.setFillColor(0, 0, 0, style.dim);
    dim.touchListener = [](TouchEvent&) { return true; };
    dim.tapListener = [](TapEvent&) { return true; };

    auto& panel = m_display.newGroup(view);
    panel.x = w / 2;
    panel.y = h / 2;
    // Added first so that it lies under the texts and buttons; its height of 100 is provisional
    // until the texts are measured.
    auto& background = m_display.newRoundedRect(panel, 0, 0, style.width, 100, style.cornerRadius);
    paint(background, style.panel);

    const double textWidth = style.width - 2 * style.padding;
    // The panel's origin is its centre. Left-aligned text starts at the padding: with a width of
    // 280 and a padding of 24, x is -116 and the text is 232 wide.
    const double textX = style.textAlign == TextAlign::center ? 0 : -style.width / 2 + style.padding;
    const double anchorX = style.textAlign == TextAlign::center ? 0.5 : 0;
    Text* titleText = nullptr;
    if (!alert.info.title.empty()) {
        titleText = &m_display.newMultilineText(panel, alert.info.title, textX, 0, textWidth, 0, style.titleFont, style.titleSize, style.textAlign);
        titleText->anchorX = anchorX;
        titleText->anchorY = 0;
        paint(*titleText, style.titleColor);
    }
    Text* messageText = nullptr;
    if (!alert.info.message.empty()) {
        messageText = &m_display.newMultilineText(panel, alert.info.message, textX, 0, textWidth, 0, style.messageFont, style.messageSize, style.textAlign);
        messageText->anchorX = anchorX;
        messageText->anchorY = 0;
        paint(*messageText, style.messageColor);
    }

    // Buttons: side by side when two fit (iOS: exactly two), else one row each.
    const size_t count = alert.info.buttons.size();
    std::vector<double> labelWidths;
    double rowWidth = 0;
    for (auto& label : alert.info.buttons) {
        // The 32 extra units leave 16 on each side of the label.
        const double lw = m_display.measurer().measure({ label, style.buttonFont, style.buttonSize, 0, TextAlign::left }).width + 32;
        labelWidths.push_back(lw);
        rowWidth += lw;
    }
    // On Android, labels 70 and 90 wide become 102 and 122, together 224, which fits within 280 -
    // 16 = 264, so they share a row. On iOS only the count matters, not the label widths.
    const bool sideBySide = look == Look::ios ? count == 2 : rowWidth <= style.width - 16;
    const size_t rows = count == 0 ? 0 : (sideBySide ? 1 : count);

    // The gap counts only between two texts. On iOS a title 20 high and a message 32 high give 20
    // + 6 + 32 = 58, a body of 94 with padding, and a panel of 138 with one button row. The top is
    // then -69, the title at -51, the message at -25 and the buttons start at 25.
    const double textHeight = (titleText ? titleText->height() : 0) + (titleText && messageText ? style.titleGap : 0) + (messageText ? messageText->height() : 0);
    const double bodyHeight = style.padding + textHeight + style.padding;
    const double buttonsHeight = static_cast<double>(rows) * style.buttonHeight + (look == Look::android && rows > 0 ? 8 : 0);
    const double panelHeight = bodyHeight + buttonsHeight;
    background.height = panelHeight;
    const double top = -panelHeight / 2;
    double y = top + style.padding;
    if (titleText) {
        titleText->y = y;
        y += titleText->height() + style.titleGap;
    }
    if (messageText)
        messageText->y = y;

    // The listeners keep the id rather than the record, as the alert may be gone by the time they
    // run.
    const uint64_t id = alert.info.id;
    auto addButton = [&](size_t index, double cx, double cy, double bw, double bh) {
        auto& pressed = m_display.newRect(panel, cx, cy, bw, bh);
        paint(pressed, style.pressedColor);
        // The area doubles as the pressed highlight, so it rests at alpha 0. Without isHitTestable
        // the stage would skip it while transparent.
        pressed.alpha = 0;
        pressed.isHitTestable = true;
        const int button = static_cast<int>(index) + 1;
        Weak<Rect> weakPressed(pressed);
        pressed.touchListener = [this, id, button, weakPressed](TouchEvent& e) {
            Rect* area = weakPressed.get();
            if (!area)
                return true;
            const bool inside = area->localBounds().contains(area->contentToLocal({ e.x, e.y }));
            switch (e.phase) {
            case TouchPhase::began:
                // With the focus, moves and the end keep coming here after the finger leaves the
                // button. Sliding off clears the highlight, sliding back restores it, and a
                // release outside does nothing.
                m_display.stage().setFocus(area, e.id);
                area->alpha = 1;
                break;
            case TouchPhase::moved:
                area->alpha = inside ? 1 : 0;
                break;
            case TouchPhase::ended:
                area->alpha = 0;
                // The callback runs on a later turn, never inside the touch dispatch.
                if (inside)
                    m_scheduler.after(0, [this, id, button] { dismiss(id, button); });
                break;
            case TouchPhase::cancelled:
                area->alpha = 0;
                break;
            }
            return true;
        };
        // The label lies over the area but has no touch listener, so the dispatcher passes on to
        // the area beneath.
        auto& label = m_display.newText(panel, alert.info.buttons[index], cx, cy, style.buttonFont, style.buttonSize);
        paint(label, style.buttonColor);
    };

    const double buttonsTop = top + bodyHeight;
    // Separators for the iOS look, added after the buttons they border, except the top one and
    // those between stacked rows, which come before.
    auto hairline = [&](double x, double yy, double lw, double lh) {
        auto& line = m_display.newRect(panel, x, yy, lw, lh);
        line.setFillColor(0.78, 0.78, 0.8, 1);
    };
    if (look == Look::ios) {
        if (count > 0)
            hairline(0, buttonsTop, style.width, 0.5);
        if (sideBySide) {
            const double bw = style.width / 2;
            for (size_t i = 0; i < 2; ++i)
                addButton(i, -style.width / 2 + bw * (static_cast<double>(i) + 0.5), buttonsTop + style.buttonHeight / 2, bw, style.buttonHeight);
            hairline(0, buttonsTop + style.buttonHeight / 2, 0.5, style.buttonHeight);
        } else {
            for (size_t i = 0; i < count; ++i) {
                // Rows are placed by their centres: with a height of 44 they lie 22, 66, 110 below
                // buttonsTop.
                const double cy = buttonsTop + style.buttonHeight * (static_cast<double>(i) + 0.5);
                if (i > 0)
                    hairline(0, buttonsTop + style.buttonHeight * static_cast<double>(i), style.width, 0.5);
                addButton(i, 0, cy, style.width, style.buttonHeight);
            }
        }
    } else {
        if (sideBySide) {
            // The first button on the right, as the platform's dialogs order them.
            double right = style.width / 2 - 8;
            // Fills the row leftwards from 8 units inside the right edge. For a panel of 280 and
            // buttons of 102 and 122, `right` starts at 132, so the centres are 81 and then -31.
            for (size_t i = 0; i < count; ++i) {
                const double bw = labelWidths[i];
                addButton(i, right - bw / 2, buttonsTop + style.buttonHeight / 2, bw, style.buttonHeight - 12);
                right -= bw;
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                const double bw = labelWidths[i];
                addButton(i, style.width / 2 - 8 - bw / 2, buttonsTop + style.buttonHeight * (static_cast<double>(i) + 0.5), bw, style.buttonHeight - 12);
            }
        }
    }

    // Appearing as the platforms do: iOS zooms in from 1.2, Android fades in.
    Tween appear;
    appear.alpha = 0;
    appear.time = look == Look::ios ? 200 : 150;
    appear.easing = Easing::outQuad;
    if (look == Look::ios)
        appear.xScale = appear.yScale = 1.2;
    m_transitions.from(panel, appear);
    // The dim is a sibling of the panel, so it needs its own fade; it is not scaled with the
    // panel.
    Tween dimIn;
    dimIn.alpha = 0;
    dimIn.time = appear.time;
    m_transitions.from(dim, dimIn);
    alert.view = Weak<Group>(view);
}

void Native::restack()
{
    // Only the newest alert is shown; the others wait under it, hidden, until it goes.
    for (size_t i = 0; i < m_alerts.size(); ++i) {
        // Going from oldest to newest, each view is brought to the front in turn, so the newest
        // ends on top. The spinner follows last to stay above them all.
        if (auto* view = m_alerts[i]->view.get()) {
            view->isVisible = i + 1 == m_alerts.size();
            view->toFront();
        }
    }
    if (auto* indicator = m_indicator.get())
        indicator->toFront();
}

// Closes an alert and reports `button`. An unknown id is ignored, so a second press queued for the
// same alert cannot call back twice. Touches arrive here a scheduler turn later, while cancelAlert
// and pressAlertButton run the callback before they return.
void Native::dismiss(uint64_t id, int button)
{
    auto it = std::find_if(m_alerts.begin(), m_alerts.end(), [&](auto& a) { return a->info.id == id; });
    if (it == m_alerts.end())
        return;
    // Taken out of the list and the view removed before the callback runs, so the callback can
    // show or cancel other alerts without disturbing this one. The local pointer keeps the record
    // alive until the end.
    auto alert = std::move(*it);
    m_alerts.erase(it);
    if (auto* view = alert->view.get())
        view->removeSelf();
    restack();
    if (alert->onDismiss)
        alert->onDismiss(button);
}

void Native::cancelAlert(uint64_t alert)
{
    dismiss(alert, 0);
}

std::vector<Native::AlertInfo> Native::alerts() const
{
    std::vector<AlertInfo> result;
    for (auto& a : m_alerts)
        result.push_back(a->info);
    return result;
}

void Native::pressAlertButton(int button)
{
    // The number is passed on as given, without comparing it with the alert's button count.
    if (!m_alerts.empty())
        dismiss(m_alerts.back()->info.id, button);
}

TextField& Native::newTextField(Group& parent, double x, double y, double width, double height)
{
    auto& field = parent.add<TextField>(width, height);
    field.x = x;
    field.y = y;
    Weak<TextField> weak(field);
    field.touchListener = [this, weak](TouchEvent& e) {
        TextField* f = weak.get();
        // Only the end of the touch matters, and it must lie inside the field; the other phases
        // are just consumed. The weak reference covers a field that is gone when the listener
        // runs.
        if (f && e.phase == TouchPhase::ended && f->localBounds().contains(f->contentToLocal({ e.x, e.y })))
            setKeyboardFocus(f);
        return true;
    };
    return field;
}

void Native::setKeyboardFocus(TextField* field)
{
    TextField* old = m_focus.get();
    // Focusing the same field again, or clearing an empty focus, reports nothing.
    if (old == field)
        return;
    // The focus changes before any report, so a listener for `ended` already sees the new field.
    // The old field's unfinished composition is dropped, not inserted.
    m_focus = Weak<TextField>(field);
    if (old) {
        old->setComposition({});
        old->report(TextInputEvent::Phase::ended);
    }
    // The old field's listener may have moved the focus on already.
    if (field && m_focus.get() == field)
        field->report(TextInputEvent::Phase::began);
}

bool Native::keyboardShown() const
{
    const TextField* field = m_focus.get();
    // The focus alone is not enough: a focused field that is hidden keeps it, but the keyboard
    // goes down.
    return field && field->isShownInTree();
}

void Native::typeText(const std::string& text)
{
    if (TextField* field = m_focus.get()) {
        // Typed text replaces the composition, which is cleared first so that the field does not
        // hold both when it reports the change.
        field->setComposition({});
        field->insertText(text);
    }
}

void Native::pressBackspace()
{
    TextField* field = m_focus.get();
    if (field && field->composition().empty())
        field->deleteBackward();
}

void Native::pressReturn()
{
    TextField* field = m_focus.get();
    if (field && field->composition().empty())
        field->submit();
}

void Native::setComposition(const std::string& text)
{
    if (TextField* field = m_focus.get())
        field->setComposition(text);
}

void Native::setActivityIndicator(bool on)
{
    // Repeated calls change nothing, except that a spinner whose group has vanished is built
    // again.
    if (on == m_indicatorOn && (!on || m_indicator.get()))
        return;
    m_indicatorOn = on;
    // Shared by switching off and rebuilding: the old timer and group go first, so two never run
    // at once.
    m_spin.cancel();
    if (auto* old = m_indicator.get())
        old->removeSelf();
    m_indicator.reset();
    if (!on)
        return;
    // Twelve spokes fading round; a turn of one spoke a twelfth of a second.
    auto& indicator = m_display.newGroup(m_display.stage().overlay());
    indicator.name = "activityIndicator";
    indicator.x = m_display.centerX();
    indicator.y = m_display.centerY();
    auto& plate = m_display.newRoundedRect(indicator, 0, 0, 72, 72, 10);
    plate.setFillColor(0, 0, 0, 0.6);
    auto& spokes = m_display.newGroup(indicator);
    for (int i = 0; i < 12; ++i) {
        auto& arm = m_display.newGroup(spokes);
        // Each arm is a group turned about the spinner's centre, so every spoke can sit at the
        // same offset of 12 above it. Alpha climbs from 0.25 at the first spoke to 1 at the last,
        // which makes the fading tail.
        arm.rotation = i * 30.0;
        auto& spoke = m_display.newRoundedRect(arm, 0, -12, 3.5, 10, 1.75);
        spoke.setFillColor(1, 1, 1, 0.25 + 0.75 * i / 11.0);
    }
    Weak<Group> weakSpokes(spokes);
    // Steps of 30 degrees put each spoke exactly where its neighbour was; twelve steps make a turn
    // a second. The remainder brings 330 + 30 back to 0, so the angle never grows.
    m_spin = m_scheduler.every(1000.0 / 12, 0, [weakSpokes](int) {
        if (auto* s = weakSpokes.get())
            s->rotation = std::fmod(s->rotation + 30, 360);
    });
    m_indicator = Weak<Group>(indicator);
}

ScrollContainer& Native::newScrollContainer(Group& parent, double x, double y, double width, double height)
{
    // The container gets the scheduler as well as its size, and the parent's add creates it in
    // place.
    auto& scroll = parent.add<ScrollContainer>(m_scheduler, width, height);
    scroll.x = x;
    scroll.y = y;
    return scroll;
}

}
