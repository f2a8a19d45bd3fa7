/*
 * Draws the recording and reminder buttons and keeps them in step with the lists held on the box.
 * State changes pass through determine, which fetches the channel's list, works out the button's
 * status, swaps its picture and then runs the step the caller handed in. toggle chains two such
 * reads around an add or delete request: the first picks the request, the second shows its result.
 * Callbacks hold buttons weakly, so one removed meanwhile is left alone.
 */
#include "app/scenes/popups/audition_buttons.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/api/replies.h"
#include "app/scenes/guide.h"
#include "engine/Engine.h"

namespace kalvo::popups::audition {

using namespace engine;

namespace {

constexpr const char* sheetKey = "auditionButtonsSheet";
constexpr const char* sequencesKey = "auditionButtonsSequence";
constexpr double halfSize = 0.5;
constexpr double dimmed = 0.5;
// A reminder can only be set this long before the programme starts.
constexpr int64_t reminderLeadSeconds = 1000;

// Joins kind and status into the sequence name, so a reminder with status 2 shows "remind_2" and a
// recording that is not possible shows "rec_0".
std::string sequenceOf(const MarkButton& button)
{
    return std::string(button.kind == ButtonKind::recording ? "rec_" : "remind_") + std::to_string(button.status);
}

}

MarkButtons::MarkButtons(View& view, std::function<Lifetime&()> requests)
    : m_view(view)
    , m_requests(std::move(requests))
{
}

std::shared_ptr<MarkButton> MarkButtons::make(Group& parent, double x, double y, ButtonKind kind, ButtonProgramme programme)
{
    auto button = std::make_shared<MarkButton>();
    button->kind = kind;
    button->programme = std::move(programme);
    Sprite& sprite = m_view.context.sprites.newSprite(parent, sheetKey, sequencesKey, sequenceOf(*button));
    sprite.x = x;
    sprite.y = y;
    sprite.xScale = sprite.yScale = halfSize;
    // The button keeps just a weak handle, which yields null once the sprite is removed with its
    // parent, so it is checked before each use.
    button->sprite = Weak<Sprite>(sprite);
    return button;
}

void MarkButtons::showState(const std::shared_ptr<MarkButton>& button)
{
    determine(button, [](MarkButton& known) { known.reacting = known.status != 0; });
}

bool MarkButtons::toggle(const std::shared_ptr<MarkButton>& button)
{
    if (!button->reacting)
        return false;
    // Cleared before the first request goes out, so a second tap during the exchange gets false
    // and cannot send another add or delete.
    button->reacting = false;
    if (Sprite* sprite = button->sprite.get())
        sprite->alpha = dimmed;
    std::weak_ptr<MarkButton> weak = button;
    // Whatever the box does, the button ends bright and reacting in the state last known.
    auto settle = [](MarkButton& known) {
        known.reacting = known.status != 0;
        if (Sprite* sprite = known.sprite.get())
            sprite->alpha = 1;
    };
    auto unanswered = [this, weak, settle] {
        if (auto alive = weak.lock())
            settle(*alive);
        // Off Wi-Fi the Wi-Fi check has said why already.
        const NetworkState network = m_view.context.engine.network().current();
        if (network.connected && !network.mobile)
            guide::tell(m_view, "alert_stb_no_answer");
    };
    auto answered = [this, weak, settle, unanswered, kind = button->kind](const HttpReply& reply, const Value&) {
        if (reply.isError) {
            unanswered();
            return;
        }
        // A refusal such as status 404 is told to the user but does not end the flow: the list is
        // still read again, and the picture follows what the box holds.
        if (reply.status < 200 || reply.status >= 300)
            guide::tell(m_view, kind == ButtonKind::recording ? "alert_rec_refused" : "alert_reminder_refused");
        // The list says what the box holds now.
        if (auto alive = weak.lock())
            determine(alive, settle, unanswered);
    };
    // The action follows the status just read, not the one on screen at the tap. An unrecorded
    // programme that ended meanwhile comes back as 0 and sends nothing.
    determine(button, [this, answered, settle](MarkButton& known) {
        Api& api = *m_view.context.api;
        const bool recording = known.kind == ButtonKind::recording;
        if (known.status == 1) {
            const ButtonProgramme& p = known.programme;
            auto callback = m_view.guard(answered);
            m_requests().keep(recording ? api.recAdd(callback, p.channelId, p.startTime, 0) : api.reminderAdd(callback, p.channelId, p.startTime, 0));
            // Logged when the request is sent, whatever the box answers.
            m_view.context.analytics.logEvent(recording ? "Action: Rec_Added" : "Action: Remind_Added");
        } else if (known.status == 2) {
            auto callback = m_view.guard(answered);
            m_requests().keep(recording ? api.recDelete(callback, known.boxId) : api.reminderDelete(callback, known.boxId));
            m_view.context.analytics.logEvent(recording ? "Action: Rec_Removed" : "Action: Remind_Removed");
        } else {
            settle(known);
        }
    },
        unanswered);
    return true;
}

void MarkButtons::fetchReminders(const std::string& channelId)
{
    m_requests().keep(m_view.context.api->reminderGet(m_view.guard([this](const HttpReply& reply, const Value&) {
        if (auto list = replies::reminders(reply.body))
            m_reminders = std::move(*list);
    }),
        channelId));
}

void MarkButtons::determine(const std::shared_ptr<MarkButton>& button, std::function<void(MarkButton&)> then, std::function<void()> unanswered)
{
    Api& api = *m_view.context.api;
    std::weak_ptr<MarkButton> weak = button;
    const std::string& channelId = button->programme.channelId;
    if (button->kind == ButtonKind::recording) {
        m_requests().keep(api.recGet(m_view.guard([this, weak, then, unanswered](const HttpReply& reply, const Value&) {
            if (reply.isError) {
                if (unanswered)
                    unanswered();
                return;
            }
            auto list = replies::timers(reply.body);
            if (!list)
                return; // an "Error" answer: the kept list stays and nothing goes on
            m_timers = std::move(*list);
            // The kept list is replaced before this check, so timers() is up to date even when the
            // button has gone.
            auto alive = weak.lock();
            if (!alive)
                return;
            const ButtonProgramme& p = alive->programme;
            // Starts from not set with no id, so an entry deleted since the last read leaves
            // nothing behind.
            alive->status = 1;
            alive->boxId.clear();
            bool matched = false;
            for (const Timer& timer : m_timers) {
                // The list counts in milliseconds, the programme in seconds: 1700000000000 / 1000
                // matches a start of 1700000000. The name must match too.
                if (timer.name == p.name && timer.startTime / 1000 == p.startTime) {
                    alive->status = 2;
                    alive->boxId = timer.id;
                    matched = true;
                    break;
                }
            }
            // Recording stays possible while the programme runs and stops once its end has passed.
            // A match keeps status 2 even then, so the entry can still be deleted.
            if (!matched && static_cast<double>(p.endTime) < m_view.context.engine.clock().wallSeconds())
                alive->status = 0;
            show(*alive);
            then(*alive);
        }),
            channelId));
        return;
    }
    m_requests().keep(api.reminderGet(m_view.guard([this, weak, then, unanswered](const HttpReply& reply, const Value&) {
        if (reply.isError) {
            if (unanswered)
                unanswered();
            return;
        }
        auto list = replies::reminders(reply.body);
        if (!list)
            return;
        m_reminders = std::move(*list);
        auto alive = weak.lock();
        if (!alive)
            return;
        const ButtonProgramme& p = alive->programme;
        alive->status = 1;
        alive->boxId.clear();
        bool matched = false;
        for (const Reminder& reminder : m_reminders) {
            // A reminder is matched by its end, which falls where the programme starts, unlike a
            // recording, which is matched by its start.
            if (reminder.name == p.name && reminder.endTime / 1000 == p.startTime) {
                alive->status = 2;
                alive->boxId = reminder.id;
                matched = true;
                break;
            }
        }
        // With a start at 10000, the last moment for a new reminder is 9000; at 9001 the status
        // turns 0. A reminder already set is exempt and can still be removed.
        if (!matched && m_view.context.engine.clock().wallSeconds() > static_cast<double>(p.startTime - reminderLeadSeconds))
            alive->status = 0;
        show(*alive);
        then(*alive);
    }),
        channelId));
}

void MarkButtons::show(MarkButton& button)
{
    if (Sprite* sprite = button.sprite.get())
        sprite->setSequence(sequenceOf(button));
}

}
