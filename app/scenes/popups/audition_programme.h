#pragma once

// The programme page of the details popup. Private to the popup (audition.cpp).

#include "app/scenes/popups/audition_page.h"

namespace kalvo::popups::audition {

// One programme of the day the popup shows: its title, episode, progress, time, the recording
// and reminder buttons, its description and the programme after it.
class ProgrammePage : Page {
public:
    // `top`: where the page's content begins, below the popup's header.
    ProgrammePage(const PageParts& parts, double top);

    // Shows programme `index` (from 1) of day `whatDay`, or that there is none such.
    void build(int index, int whatDay);
    void clear();

private:
    bool touchButton(const std::shared_ptr<MarkButton>& button, engine::TouchEvent& event);

    double m_top;
};

}
