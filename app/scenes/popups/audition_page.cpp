/*
 * Turns a programme's times and episode field into what the details popup shows, and swaps the
 * content of a page's scroll view. Page copies the channel id and width but only refers to the
 * popup, buttons and day, so those must outlive it. The scroll view is held weakly and may go
 * first.
 */
#include "app/scenes/popups/audition_page.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/helper.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::popups::audition {

using namespace engine;

std::string infoLine(const Programme& programme, const std::string& lead)
{
    std::string line = programme.subcategory.value_or("");
    if (programme.episodeNum) {
        const auto pieces = Helper::strsplit(".", *programme.episodeNum);
        // Without a second field there is no episode number to show.
        if (pieces.size() > 1 && !pieces[1].empty())
            line += lead + pieces[1];
    }
    return line;
}

int progressOf(const Programme& programme, double now)
{
    const double length = static_cast<double>(programme.endTime - programme.startTime);
    if (length <= 0)
        return 0;
    // Worked from the time left: with 2700 of 3600 seconds to go, 100 - 75 gives 25. Before the
    // start more than the whole length is left, so the result is negative and becomes 0.
    const int p = 100 - static_cast<int>(std::lround(100 * (static_cast<double>(programme.endTime) - now) / length));
    return std::max(p, 0);
}

bool onAir(const Programme& programme, double now)
{
    return static_cast<double>(programme.startTime) < now && now < static_cast<double>(programme.endTime);
}

Page::Page(const PageParts& parts)
    : m_popup(parts.popup)
    , m_buttons(parts.buttons)
    , m_page(parts.page)
    , m_day(parts.day)
    , m_channelId(parts.channelId)
    , m_width(parts.width)
{
}

Group* Page::freshContent()
{
    ScrollView* page = m_page.get();
    if (!page)
        return nullptr;
    if (Group* old = m_content.get())
        old->removeSelf();
    auto& content = m_popup.context.engine.display().newGroup(*page);
    m_content = Weak<Group>(content);
    page->y = page->top;
    page->velocityY = 0;
    return &content;
}

}
