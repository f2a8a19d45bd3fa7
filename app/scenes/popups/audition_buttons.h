#pragma once

// The recording and reminder buttons of the programme details popup: their state against the
// box's lists of the channel, and the toggles that add or delete on the box. Private to the
// popup (audition.cpp).

#include "app/libs/api/records.h"
#include "app/libs/core/View.h"
#include "engine/core/Lifetime.h"
#include "engine/core/Weak.h"
#include "engine/display/Group.h"
#include "engine/display/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvo::popups::audition {

enum class ButtonKind { recording, reminder };

// The programme a button acts on.
struct ButtonProgramme {
    std::string channelId;
    std::string name;
    int64_t startTime = 0; // Unix seconds
    int64_t endTime = 0;
};

struct MarkButton {
    ButtonKind kind = ButtonKind::recording;
    // 0: not possible, 1: possible and not set, 2: set on the box.
    int status = 1;
    bool reacting = false;
    std::string boxId; // the box's id of the recording or reminder while status is 2
    ButtonProgramme programme;
    engine::Weak<engine::Sprite> sprite;
};

// Makes the buttons and keeps the box's two lists of the channel, each replaced by every fetch.
// Every request goes into the lifetime `requests` names at the moment it is sent, and every
// answer is dropped once the popup or the button is gone.
class MarkButtons {
public:
    MarkButtons(View& view, std::function<engine::Lifetime&()> requests);

    // A button in state 1 at (x, y), drawn at half size, not reacting until its state is known.
    std::shared_ptr<MarkButton> make(engine::Group& parent, double x, double y, ButtonKind kind, ButtonProgramme programme);
    // Reads the box's list and shows the state; the button reacts from then on unless it is 0.
    void showState(const std::shared_ptr<MarkButton>& button);
    // A tap on the button: false when it does not react. Otherwise it stops reacting and dims
    // while the state is read again and the recording or reminder is added or deleted; then
    // the state is read once more and the button reacts again. A box that refuses, or does not
    // answer, is told to the user in one line; the button then shows what is known.
    bool toggle(const std::shared_ptr<MarkButton>& button);
    // Reads the reminder list of the channel into the kept list.
    void fetchReminders(const std::string& channelId);

    const std::vector<Reminder>& reminders() const { return m_reminders; }
    const std::vector<Timer>& timers() const { return m_timers; }

private:
    // Reads the button's list; with an answer that is a list (not an "Error"), works out and
    // shows the state, then runs `then`; with no reply at all, runs `unanswered`. Other answers
    // stop here.
    void determine(const std::shared_ptr<MarkButton>& button, std::function<void(MarkButton&)> then, std::function<void()> unanswered = {});
    void show(MarkButton& button);

    View& m_view;
    std::function<engine::Lifetime&()> m_requests;
    std::vector<Reminder> m_reminders;
    std::vector<Timer> m_timers;
};

}
