#include "engine/native/Native.h"

#include "engine/anim/Transitions.h"
#include "engine/core/Scheduler.h"
#include "engine/display/Display.h"

#include <algorithm>

namespace engine {

namespace {

// Characters (not bytes) of a UTF-8 text.
int characterCount(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

}

void TextField::insertText(const std::string& inserted)
{
    if (inserted.empty())
        return;
    TextInputEvent event;
    event.phase = TextInputEvent::Phase::editing;
    event.oldText = m_text;
    event.startPosition = characterCount(m_text);
    m_text += inserted;
    event.text = m_text;
    event.newCharacters = inserted;
    event.target = this;
    if (userInput)
        userInput(event);
}

void TextField::deleteBackward()
{
    TextInputEvent event;
    event.phase = TextInputEvent::Phase::editing;
    event.oldText = m_text;
    if (!m_text.empty()) {
        size_t cut = m_text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(m_text[cut]) & 0xC0) == 0x80)
            --cut;
        m_text.erase(cut);
        event.numDeleted = 1;
    }
    event.startPosition = characterCount(m_text);
    event.text = m_text;
    event.target = this;
    if (userInput)
        userInput(event);
}

void TextField::submit()
{
    TextInputEvent event;
    event.phase = TextInputEvent::Phase::submitted;
    event.text = m_text;
    event.oldText = m_text;
    event.target = this;
    if (userInput)
        userInput(event);
}

ScrollContainer::ScrollContainer(Scheduler& scheduler, double width, double height)
    : Group(ObjectKind::Native)
    , width(width)
    , height(height)
    , m_scheduler(scheduler)
{
    anchorX = anchorY = 0;
    auto& hit = add<Rect>(width, height);
    hit.anchorX = hit.anchorY = 0;
    hit.isVisible = false;
    hit.isHitTestable = true;
    m_content = &add<Group>();
    touchListener = [this](TouchEvent& e) { return onTouch(e); };
}

ScrollContainer::~ScrollContainer() = default;

double ScrollContainer::scrollY() const
{
    return m_content->y;
}

void ScrollContainer::takeFocus(const TouchEvent& event)
{
    // The stage that dispatches this touch is the root of our tree.
    DisplayObject* root = this;
    while (root->parent())
        root = root->parent();
    if (auto* stage = dynamic_cast<Stage*>(root))
        stage->setFocus(this, event.id);
    m_dragging = true;
    m_lastY = event.y;
}

bool ScrollContainer::onTouch(TouchEvent& event)
{
    switch (event.phase) {
    case TouchPhase::began:
        takeFocus(event);
        return true;
    case TouchPhase::moved: {
        if (!m_dragging)
            return false;
        const double lowest = std::min(0.0, height - std::max(m_scrollHeight, m_content->localBounds().yMax));
        m_content->y = std::clamp(m_content->y + event.y - m_lastY, lowest, 0.0);
        m_lastY = event.y;
        return true;
    }
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        m_dragging = false;
        return true;
    }
    return false;
}

struct Native::Alert {
    AlertInfo info;
    std::function<void(int)> onDismiss;
    Weak<Group> view;
};

Native::Native(Display& display, Scheduler& scheduler, Transitions& transitions)
    : m_display(display)
    , m_scheduler(scheduler)
    , m_transitions(transitions)
{
}

Native::~Native() = default;

uint64_t Native::showAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int)> onDismiss)
{
    auto alert = std::make_unique<Alert>();
    alert->info = AlertInfo { m_nextAlert++, title, message, buttons };
    alert->onDismiss = std::move(onDismiss);
    layoutAlert(*alert);
    const uint64_t id = alert->info.id;
    m_alerts.push_back(std::move(alert));
    return id;
}

void Native::layoutAlert(Alert& alert)
{
    const double w = m_display.contentWidth(), h = m_display.contentHeight();
    auto& view = m_display.newGroup(m_display.stage().overlay());
    auto& dim = m_display.newRect(view, w / 2, h / 2, w, h);
    dim.setFillColor(0, 0, 0, 0.4);
    dim.touchListener = [](TouchEvent&) { return true; };
    dim.tapListener = [](TapEvent&) { return true; };

    const double panelW = std::min(270.0, w - 40);
    auto& titleText = m_display.newMultilineText(view, alert.info.title, w / 2, 0, panelW - 30, 0, "Roboto-Bold", 16, TextAlign::center);
    auto& messageText = m_display.newMultilineText(view, alert.info.message, w / 2, 0, panelW - 30, 0, "Roboto-Regular", 13, TextAlign::center);
    const double buttonH = 44;
    const double panelH = 20 + titleText.height() + 8 + messageText.height() + 20 + buttonH;
    const double top = h / 2 - panelH / 2;
    auto& panel = m_display.newRoundedRect(view, w / 2, h / 2, panelW, panelH, 12);
    panel.setFillColor(0.97, 0.97, 0.97, 1);
    view.insertAt(1, panel);
    titleText.y = top + 20 + titleText.height() / 2;
    titleText.setFillColor(0, 0, 0);
    messageText.y = top + 20 + titleText.height() + 8 + messageText.height() / 2;
    messageText.setFillColor(0.1, 0.1, 0.1);
    auto& divider = m_display.newLine(view, w / 2 - panelW / 2, top + panelH - buttonH, w / 2 + panelW / 2, top + panelH - buttonH);
    divider.setStrokeColor(0.75, 0.75, 0.75);

    const auto count = static_cast<double>(std::max<size_t>(1, alert.info.buttons.size()));
    const double buttonW = panelW / count;
    const uint64_t id = alert.info.id;
    for (size_t i = 0; i < alert.info.buttons.size(); ++i) {
        const double cx = w / 2 - panelW / 2 + buttonW * (static_cast<double>(i) + 0.5);
        const double cy = top + panelH - buttonH / 2;
        auto& area = m_display.newRect(view, cx, cy, buttonW, buttonH);
        area.isVisible = false;
        area.isHitTestable = true;
        const int button = static_cast<int>(i) + 1;
        area.touchListener = [this, id, button](TouchEvent& e) {
            if (e.phase == TouchPhase::ended)
                m_scheduler.after(0, [this, id, button] { dismiss(id, button); });
            return true;
        };
        auto& label = m_display.newText(view, alert.info.buttons[i], cx, cy, "Roboto-Bold", 16);
        label.setFillColor(0, 0.478, 1);
    }
    alert.view = Weak<Group>(view);
}

void Native::dismiss(uint64_t id, int button)
{
    auto it = std::find_if(m_alerts.begin(), m_alerts.end(), [&](auto& a) { return a->info.id == id; });
    if (it == m_alerts.end())
        return;
    auto alert = std::move(*it);
    m_alerts.erase(it);
    if (auto* view = alert->view.get())
        view->removeSelf();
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
    if (!m_alerts.empty())
        dismiss(m_alerts.back()->info.id, button);
}

TextField& Native::newTextField(Group& parent, double x, double y, double width, double height)
{
    auto& field = parent.add<TextField>(width, height);
    field.x = x;
    field.y = y;
    return field;
}

void Native::setKeyboardFocus(TextField* field)
{
    m_focus = Weak<TextField>(field);
}

void Native::setActivityIndicator(bool on)
{
    m_indicatorOn = on;
    if (auto* old = m_indicator.get())
        old->removeSelf();
    m_indicator.reset();
    if (!on)
        return;
    auto& spinner = m_display.newRoundedRect(m_display.stage().overlay(), m_display.centerX(), m_display.centerY(), 60, 60, 10);
    spinner.setFillColor(0, 0, 0, 0.6);
    m_indicator = Weak<DisplayObject>(spinner);
}

ScrollContainer& Native::newScrollContainer(Group& parent, double x, double y, double width, double height)
{
    auto& scroll = parent.add<ScrollContainer>(m_scheduler, width, height);
    scroll.x = x;
    scroll.y = y;
    return scroll;
}

}
