/*
 * Lays out one programme from top to bottom in a fresh content group and handles the touches on
 * its two mark buttons. build() carries a running `y` down the page and advances it only for
 * blocks it draws, so an omitted line or progress bar leaves no gap. A completed tap goes through
 * touchButton() to the MarkButtons shared with the popup. The button listeners capture this page,
 * so it must outlive them.
 */
#include "app/scenes/popups/audition_programme.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "engine/Engine.h"

namespace kalvo::popups::audition {

using namespace engine;

ProgrammePage::ProgrammePage(const PageParts& parts, double top)
    : Page(parts)
    , m_top(top)
{
}

void ProgrammePage::clear()
{
    if (Group* old = m_content.get())
        old->removeSelf();
    m_content.reset();
}

void ProgrammePage::build(int index, int whatDay)
{
    Group* fresh = freshContent();
    if (!fresh)
        return;
    Group& content = *fresh;
    ScrollView* page = m_page.get();
    AppContext& context = m_popup.context;
    Display& display = context.engine.display();

    const ProgrammeList* list = m_day ? &*m_day : nullptr;
    double y = m_top + 14;
    const double left = 16;
    const double width = m_width - 32;
    // `index` counts from 1: with 10 programmes 1 to 10 pass, while 0, 11 or a day without a list
    // end in the message. The subscript below relies on this test.
    if (!list || index < 1 || static_cast<size_t>(index) > list->size()) {
        newText(context, &content, "Brak informacji o audycji.", m_width / 2, y + 20, context.css["audition_listTitle"]);
        page->updateScrollBars(clearBars);
        return;
    }
    const Programme& programme = (*list)[static_cast<size_t>(index - 1)];
    const double now = context.engine.clock().wallSeconds();
    auto& title = newTextMulti(context, &content, programme.name.value_or("brak tytułu"), left, y, width, 0, context.css["audition_listTitle"], "left", "top");
    y += title.height() + 4;
    const std::string info = infoLine(programme, ", odcinek ");
    if (!info.empty()) {
        auto& line = newText(context, &content, info, left, y, context.css["audition_listInfo"], "left", "top");
        y += line.height() + 4;
    }
    const int p = progressOf(programme, now);
    // On air alone is not enough: just after the start the progress still rounds to 0, and the bar
    // would have no width.
    if (onAir(programme, now) && p > 0) {
        auto& track = display.newRect(content, left + width / 2, y + 2.5, width, 5);
        track.setFillColor(0.85, 0.85, 0.85);
        // Rectangles are placed by their centre, so the bar's centre moves with its length to keep
        // the left edge at `left`. For a width of 288 and p = 25 the fill is 72 and the centre
        // lies 36 right of `left`.
        const double fill = p * width / 100;
        auto& bar = display.newRect(content, left + fill / 2, y + 2.5, fill, 5);
        bar.fill = onAirBlue;
        y += 11;
    }
    y += 6;
    auto& separator = display.newLine(content, left, y, m_width - left, y);
    separator.fill = lineGrey;
    y += 30;
    const Clock& clock = context.engine.clock();
    const std::string when = context.api->returnDayLable(whatDay) + " " + timeAsString(clock, static_cast<double>(programme.startTime)) + " - " + timeAsString(clock, static_cast<double>(programme.endTime));
    newText(context, &content, when, left, y, context.css["audition_listTime"], "left");
    const ButtonProgramme acted { m_channelId, programme.name.value_or(""), programme.startTime, programme.endTime };
    auto recording = m_buttons.make(content, m_width - 120, y, ButtonKind::recording, acted);
    auto reminder = m_buttons.make(content, m_width - 40, y, ButtonKind::reminder, acted);
    for (const auto& button : { recording, reminder }) {
        // The captured shared_ptr keeps the button alive for as long as the listener exists.
        if (Sprite* sprite = button->sprite.get())
            sprite->touchListener = [this, button](TouchEvent& event) { return touchButton(button, event); };
        m_buttons.showState(button);
    }
    y += 34;
    auto& description = newTextMulti(context, &content, programme.description.value_or("brak opisu"), left, y, width, 0, context.css["audition_desc"], "left", "top");
    y += description.height() + 16;
    // Counted from 1, `index` is also the zero-based position of the following programme: at 3 of
    // 10, element 3 is the fourth. The day's last programme gets no such block.
    if (static_cast<size_t>(index) < list->size()) {
        const Programme& next = (*list)[static_cast<size_t>(index)];
        auto& rule = display.newLine(content, left, y, m_width - left, y);
        rule.fill = lineGrey;
        y += 10;
        const std::string text = "Następny program o godzienie " + timeAsString(clock, static_cast<double>(next.startTime)) + " - " + next.name.value_or("");
        auto& nextLine = newTextMulti(context, &content, text, left, y, width, 0, context.css["audition_desc"], "left", "top");
        y += nextLine.height() + 16;
    }
    // Undrawn rectangle from 0 down to `y`, so it takes in the space above the title and the
    // margin below the last text.
    auto& extent = display.newRect(content, m_width / 2, y / 2, m_width, y);
    extent.isVisible = false;
    page->updateScrollBars(clearBars);
}

// The sprite is looked up again on each touch because the button does not keep it alive; without
// it the touch is left unhandled.
bool ProgrammePage::touchButton(const std::shared_ptr<MarkButton>& button, TouchEvent& event)
{
    Sprite* sprite = button->sprite.get();
    if (!sprite)
        return false;
    Stage& stage = m_popup.context.engine.stage();
    switch (event.phase) {
    case TouchPhase::began:
        // With the focus on the sprite, the rest of this touch comes here even when the finger
        // slides off it. The focus is given back on both ended and cancelled.
        stage.setFocus(sprite, event.id);
        return true;
    case TouchPhase::moved:
        return true;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        stage.setFocus(nullptr, event.id);
        // Lifting the finger outside the sprite, or a cancelled touch, changes nothing.
        if (event.phase == TouchPhase::ended && sprite->contentBounds().contains({ event.x, event.y }))
            m_buttons.toggle(button);
        return true;
    }
    return false;
}

}
