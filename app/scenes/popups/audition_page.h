#pragma once

// What both pages of the details popup are: a scroll view of the popup that shows the popup's
// day of one channel, with the recording and reminder buttons; and what they show of a
// programme. Private to the popup (audition.cpp).

#include "app/libs/api/records.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/popups/audition_buttons.h"

#include <optional>
#include <string>

namespace kalvo::popups::audition {

inline const engine::Color onAirBlue { 0, 155 / 255.f, 1, 1 };
inline const engine::Color lineGrey { 0.85f, 0.85f, 0.85f, 1 };
inline const ScrollBarColor clearBars { 0, 0, 0, 0 };

// The subcategory, then the episode (the piece after the first "." of episodeNum) after `lead`.
std::string infoLine(const Programme& programme, const std::string& lead);
// How far the programme has run, 0 to 100, at `now`.
int progressOf(const Programme& programme, double now);
bool onAir(const Programme& programme, double now);

// What a page is built from. `day` is the popup's: the day both pages show (none: the store had
// no list for it).
struct PageParts {
    View& popup;
    MarkButtons& buttons;
    ScrollView& page;
    const std::optional<ProgrammeList>& day;
    std::string channelId;
    double width = 320;
};

class Page {
protected:
    explicit Page(const PageParts& parts);

    // A new content group in place of the one before, the page scrolled back to its top; none
    // once the page is gone.
    engine::Group* freshContent();

    View& m_popup;
    MarkButtons& m_buttons;
    engine::Weak<ScrollView> m_page;
    const std::optional<ProgrammeList>& m_day;
    std::string m_channelId;
    double m_width;
    engine::Weak<engine::Group> m_content;
};

}
