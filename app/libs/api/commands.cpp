// The box's state, remote-control keys, volume, switching channel by number, reminders and
// recordings.

#include "app/libs/api/api.h"

#include "app/libs/api/replies.h"

#include <algorithm>

namespace kalvo {

using engine::HttpMethod;
using engine::percentEncode;

// The callback is called only for a reply that could be read. A failed request leads to isOnWifi
// instead, and an oversized or unreadable reply ends silently.
CallbackHandle Api::getStbStatus(std::function<void(std::optional<bool> standby)> callback)
{
    CallbackHandle handle;
    callback = guarded(std::move(callback), handle);
    send(replies::bounded(boxRequest(HttpMethod::get, "/Main/State/get"), replies::maxStateBytes), [this, callback = std::move(callback)](const engine::HttpReply& reply) {
        if (reply.isError) {
            isOnWifi();
            return;
        }
        if (reply.bodyTooLarge)
            return;
        auto status = replies::stbStatus(reply.body);
        if (status && callback)
            callback(status->standby);
    });
    return handle;
}

// Keys go through a queue, so they leave in the order of the calls; this one is sent at once only
// when no earlier key is waiting or awaited.
CallbackHandle Api::sendKey(std::string_view key, CommandCallback callback)
{
    CallbackHandle handle;
    // The reply only tells that the key arrived.
    m_waitingKeys.push_back({ replies::bounded(boxRequest(HttpMethod::post, "/RemoteControl/KeyHandling/sendKey", { { "key", percentEncode(key) } }), 0), guarded(std::move(callback), handle) });
    sendNextKey();
    return handle;
}

// Sends at most one key and marks it as awaited by its number. The reply or the overtake timer,
// whichever comes first, releases the queue through keyDone, which calls this again for the next
// key.
void Api::sendNextKey()
{
    if (m_keyAwaited || m_waitingKeys.empty())
        return;
    WaitingKey key = std::move(m_waitingKeys.front());
    m_waitingKeys.pop_front();
    const uint64_t number = ++m_keysSent;
    m_keyAwaited = number;
    // Keeps a slow reply from holding up the queue. If key 5 is overtaken and key 6 is now
    // awaited, the late reply to 5 still reaches its own callback, but keyDone(5) changes nothing.
    m_keyOvertake = m_services.scheduler.after(keyOvertakeMs, [this, number] { keyDone(number); });
    send(std::move(key.request), [this, number, callback = std::move(key.callback)](const engine::HttpReply& reply) {
        // The callback of a failed key is not called, nor are those of the waiting keys dropped
        // with it. A key that was already overtaken drops nothing when it fails.
        if (reply.isError) {
            // The box did not answer: the keys behind would reach it late or not at all.
            if (m_keyAwaited == number)
                m_waitingKeys.clear();
            keyDone(number);
            isOnWifi();
            return;
        }
        // The next key first, so that a key this callback sends waits its turn behind it.
        keyDone(number);
        if (callback)
            callback(reply, "");
    });
}

void Api::keyDone(uint64_t number)
{
    // Reply and timer can both report the same key; only the first one counts, otherwise a second
    // key would be released early.
    if (m_keyAwaited != number)
        return;
    // Must come before sendNextKey, which returns at once while a key is awaited.
    m_keyAwaited.reset();
    m_keyOvertake.cancel();
    sendNextKey();
}

// Any kind other than "get" sends nothing and returns an empty handle.
CallbackHandle Api::volumeRequest(std::string_view kind, CommandCallback callback)
{
    if (kind != "get")
        return {};
    CallbackHandle handle;
    // A tag such as "get417" travels with the command and also names it in registerRequest, which
    // needs the id that sendCommand returns and so has to come second.
    const std::string key = "get" + std::to_string(std::uniform_int_distribution<int>(1, 1000)(m_random));
    const engine::PendingRequest request = sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/RemoteControl/Volume/get"), replies::maxStateBytes), guarded(std::move(callback), handle), key);
    registerRequest(key, request.id());
    return handle;
}

// Types the number on the remote control: "12" becomes the keys "1" and "2", sent at the first and
// second firing of a timer. The callback goes with each key, so it can be called once per digit.
CallbackHandle Api::zapProgram(CommandCallback callback, std::string_view channelNumber)
{
    // One key per character; a character is one UTF-8 sequence (the numbers are digits).
    std::vector<std::string> keys;
    for (size_t i = 0; i < channelNumber.size();) {
        size_t length = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence: C3 A9 is taken as one key of
        // length 2.
        while (i + length < channelNumber.size() && (static_cast<unsigned char>(channelNumber[i + length]) & 0xC0) == 0x80)
            ++length;
        keys.emplace_back(channelNumber.substr(i, length));
        i += length;
    }
    if (keys.empty())
        return {};
    CallbackHandle handle;
    callback = guarded(std::move(callback), handle);
    // Only finished timers are removed. An earlier number still being typed keeps its timer, and
    // its remaining digits go out among the new ones.
    std::erase_if(m_zapTimers, [](const engine::TimerHandle& timer) { return !timer.isActive(); });
    // The digits go out 200 ms apart whatever the box answers, so a slow box still gets them
    // in rhythm.
    const int count = static_cast<int>(keys.size());
    m_zapTimers.push_back(m_services.scheduler.every(zapDigitSpacingMs, count, [this, keys = std::move(keys), callback = std::move(callback)](int firing) {
        // Firings count from 1, hence the - 1. Each digit joins the queue of sendKey; a failed key
        // clears only the digits already queued there, and later firings still send theirs.
        sendKey(keys[firing - 1], callback);
    }));
    return handle;
}

CallbackHandle Api::zapProgram(CommandCallback callback, int64_t channelNumber)
{
    // Written without padding, so 7 sends a single key.
    return zapProgram(std::move(callback), std::to_string(channelNumber));
}

engine::PendingRequest Api::reminderAdd(CommandCallback callback, std::string_view channelId, int64_t startTime, int ignoreConflict, Value extra)
{
    // The channel id is outside text and must be percent-encoded to stay one parameter; the
    // numbers consist of characters that need no encoding.
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Reminders/remindEvent",
                           { { "channelId", percentEncode(channelId) }, { "time", std::to_string(startTime) }, { "ignoreConflict", std::to_string(ignoreConflict) } }),
                           replies::maxStateBytes),
        std::move(callback), std::move(extra), NoReply::told);
}

engine::PendingRequest Api::reminderDelete(CommandCallback callback, std::string_view reminderId)
{
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Reminders/delete", { { "reminderId", percentEncode(reminderId) } }), replies::maxStateBytes), std::move(callback), nullptr, NoReply::told);
}

engine::PendingRequest Api::reminderGet(CommandCallback callback, std::string_view channelId, Value extra)
{
    // A list can be long, so it gets the larger list bound instead of the state bound used for
    // adding and deleting.
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Reminders/getList", { { "channelId", percentEncode(channelId) } }), replies::maxListBytes), std::move(callback), std::move(extra), NoReply::told);
}

engine::PendingRequest Api::recAdd(CommandCallback callback, std::string_view channelId, int64_t startTime, int ignoreConflict, Value extra)
{
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Timers/recordEvent",
                           { { "channelId", percentEncode(channelId) }, { "time", std::to_string(startTime) }, { "ignoreConflict", std::to_string(ignoreConflict) } }),
                           replies::maxStateBytes),
        std::move(callback), std::move(extra), NoReply::told);
}

engine::PendingRequest Api::recDelete(CommandCallback callback, std::string_view timerId)
{
    // Unlike reminderDelete, this passes the id along as the extra value, copied into a string
    // because the view need not outlive the call.
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Timers/delete", { { "timerId", percentEncode(timerId) } }), replies::maxStateBytes), std::move(callback), std::string(timerId), NoReply::told);
}

engine::PendingRequest Api::recGet(CommandCallback callback, std::string_view channelId, Value extra)
{
    return sendCommand(replies::bounded(boxRequest(HttpMethod::get, "/EPG/Timers/getList", { { "channelId", percentEncode(channelId) } }), replies::maxListBytes), std::move(callback), std::move(extra), NoReply::told);
}

}
