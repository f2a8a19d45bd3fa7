#pragma once

// The programme page of the details popup, and what both its pages show of a programme.
// Private to the popup (audition.cpp).

#include "app/libs/api/records.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/popups/audition_buttons.h"

#include <optional>
#include <string>

namespace kalvo::popups::audition {

inline const engine::Color onAirBlue { 0, 155 / 255.f, 1, 1 };
inline const engine::Color lineGrey { 0.85f, 0.85f, 0.85f, 1 };

// The subcategory, then the episode (the piece after the first "." of episodeNum) after `lead`.
std::string infoLine(const Programme& programme, const std::string& lead);
// How far the programme has run, 0 to 100, at `now`.
int progressOf(const Programme& programme, double now);
bool onAir(const Programme& programme, double now);

// One programme of the day the popup shows: its title, episode, progress, time, the recording
// and reminder buttons, its description and the programme after it.
class ProgrammePage {
public:
    // `day` is the popup's: the day both pages show (none: the store had no list for it).
    ProgrammePage(View& popup, MarkButtons& buttons, ScrollView& page, const std::optional<ProgrammeList>& day, std::string channelId, double width, double top);

    // Shows programme `index` (from 1) of day `whatDay`, or that there is none such.
    void build(int index, int whatDay);
    void clear();

private:
    bool touchButton(const std::shared_ptr<MarkButton>& button, engine::TouchEvent& event);

    View& m_popup;
    MarkButtons& m_buttons;
    engine::Weak<ScrollView> m_page;
    const std::optional<ProgrammeList>& m_day;
    std::string m_channelId;
    double m_width;
    double m_top;
    engine::Weak<engine::Group> m_content;
};

}
