#pragma once

// The channel page of the details popup: the day's programmes a row each, the one on air in
// blue with its progress; a tap opens a programme, a half-second press the row's overlay of
// recording, details and reminder. Private to the popup (audition.cpp).

#include "app/scenes/popups/audition_page.h"

#include <functional>
#include <memory>
#include <vector>

namespace kalvo::popups::audition {

class ChannelPage : Page {
public:
    // `reacting()` says whether the rows take touches; `openProgramme(k)` opens row k's (from 1).
    ChannelPage(const PageParts& parts, std::function<bool()> reacting, std::function<void(int k)> openProgramme);

    // Builds the page afresh on the day, its rows one at a time; false when the day has no rows.
    bool build();
    void removeOverlay();
    // The rows still to come are not built.
    void stop() { m_rowTimer.cancel(); }

private:
    struct Row {
        engine::Weak<engine::Group> group;
        engine::TimerHandle hold;
        bool captured = false;
        int touchId = 0;
    };

    void addRow(int k);
    bool touchRow(int k, engine::TouchEvent& event);
    void releaseRow(Row& row);
    void holdRow(int k);
    void buildOverlay(int k, engine::Group& row);
    // A release on the overlay at row position `x` (0 at the row's left edge).
    void overlayTouch(double x, int k, const std::shared_ptr<MarkButton>& recording, const std::shared_ptr<MarkButton>& reminder);

    std::function<bool()> m_reacting;
    std::function<void(int)> m_openProgramme;

    engine::Weak<engine::Group> m_overlay;
    engine::TimerHandle m_rowTimer;
    double m_rowsNow = 0; // the moment the rows were built at
    std::vector<Row> m_rows;
};

}
