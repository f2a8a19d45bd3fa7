// The programme data: which days the box has, its channel list, the programmes of one channel
// for one day through the programme queue, and the data reset.

#include "app/libs/api/api.h"

#include "app/libs/api/replies.h"

#include <ctime>

namespace kalvo {

using engine::HttpMethod;

namespace {

constexpr std::string_view todayLable = "dzisiaj";
constexpr std::string_view noDayLable = "brak danych";

// What a list takes in memory: its records and the texts too long to sit inside them.
size_t estimatedBytes(const ProgrammeList& list)
{
    // The capacity of an empty string is what fits inside the string object itself, so a text
    // whose capacity is no larger has taken no memory of its own.
    static const size_t inPlace = std::string().capacity();
    // Counts capacity rather than size, since a vector holds memory for its spare slots too.
    size_t bytes = list.capacity() * sizeof(Programme);
    for (const Programme& programme : list) {
        for (const auto* text : { &programme.name, &programme.description, &programme.subcategory, &programme.episodeNum }) {
            if (*text && (*text)->capacity() > inPlace)
                bytes += (*text)->capacity() + 1;
        }
    }
    return bytes;
}

std::string dateLable(std::time_t t)
{
    const std::tm tm = engine::localTime(t);
    char text[32];
    // The pattern yields ten characters for a four-digit year, well within the buffer; the
    // returned length leaves out the terminator.
    const size_t length = std::strftime(text, sizeof text, "%d-%m-%Y", &tm);
    return std::string(text, length);
}

}

// Callbacks gather in m_dayCallbacks, so a caller still waiting on an interrupted run is answered
// by the new one. Days are probed one after another, each reply starting the next, until
// finishDayProbes answers everybody.
CallbackHandle Api::getAvailableDays(std::function<void(bool anyDay)> callback)
{
    auto live = std::make_shared<bool>(true);
    m_dayCallbacks.emplace_back(live, std::move(callback));
    // A run that is still going is started afresh: a reset may have chosen another box since.
    m_sent.erase(m_dayProbe.id());
    m_dayProbe.cancel();
    m_availableDays.clear();
    m_dayCounter = -6;
    probeNextDay();
    return CallbackHandle(live);
}

void Api::probeNextDay()
{
    const int day = m_dayCounter;
    // Each day is asked for one second at the hour now running: at 14:25, day 2 is probed from
    // 14:00:00 to 14:00:01, 172800 seconds after today's 14:00.
    const std::time_t t = m_helper.startOfHour() + static_cast<std::time_t>(day) * 86400;
    // Only the status tells; the body is not wanted.
    auto request = replies::bounded(boxRequest(HttpMethod::get, "/EPG/Programs/getRange",
                                        { { "channelId", probeChannel }, { "startTime", std::to_string(t) }, { "endTime", std::to_string(t + 1) } }),
        0);
    const engine::RequestId id = send(std::move(request), [this, day, t](const engine::HttpReply& reply) {
        m_dayProbe = {};
        // The reply for day 7 only ends the run and is not recorded, so the list can hold days -6
        // to 6.
        if (day == 7) {
            finishDayProbes();
            return;
        }
        // A failed probe merely leaves its day out; the run goes on with the next.
        if (!reply.isError && reply.status == 200)
            m_availableDays.push_back(AvailableDay { day == 0 ? std::string(todayLable) : dateLable(t), day });
        m_dayCounter = day + 1;
        probeNextDay();
    });
    m_dayProbe = engine::PendingRequest(m_services.http, id);
}

void Api::finishDayProbes()
{
    for (const AvailableDay& day : m_availableDays) {
        // forgetDay takes the day's lists out of the byte count, and the next line empties the
        // bucket itself. Both are needed, or m_storedBytes would count lists that are gone.
        forgetDay(day.whatDay);
        m_store[day.whatDay] = DayBucket {};
    }
    m_dayCounter = dayCounterIdle;
    const bool anyDay = !m_availableDays.empty();
    // The callbacks are moved out first, so one that calls getAvailableDays again adds to a fresh
    // list and not to the one being walked.
    auto callbacks = std::move(m_dayCallbacks);
    m_dayCallbacks.clear();
    for (auto& [live, callback] : callbacks) {
        if (*live && callback)
            callback(anyDay);
    }
}

std::string Api::returnDayLable(int day) const
{
    for (const AvailableDay& available : m_availableDays) {
        if (available.whatDay == day)
            return available.lable;
    }
    return std::string(noDayLable);
}

CallbackHandle Api::getChannelsList(OutcomeCallback callback)
{
    auto live = std::make_shared<bool>(true);
    send(replies::bounded(boxRequest(HttpMethod::get, "/Live/Channels/getList"), replies::maxChannelListBytes), [this, live, callback = std::move(callback)](const engine::HttpReply& reply) {
        std::string_view result = outcome::fail;
        // Stays fail for an empty list as well. A request error keeps the previous channels, while
        // an oversized or unreadable body clears them.
        if (!reply.isError) {
            auto list = reply.bodyTooLarge ? std::nullopt : replies::channels(reply.body);
            m_channels = list ? std::move(*list) : std::vector<Channel> {};
            if (!m_channels.empty())
                result = outcome::success;
        }
        if (*live && callback)
            callback(result);
    });
    return CallbackHandle(live);
}

CallbackHandle Api::getChannelData(ProgrammeCallback callback, int day, std::optional<std::string> channelId, ProgrammeQueue::Place place)
{
    // A day without a bucket is refused with an empty handle, and the callback is never called.
    // Buckets come from finishDayProbes and appDataReset.
    if (!m_store.contains(day))
        return {};
    auto live = std::make_shared<bool>(true);
    const Helper::Window window = m_helper.dayWindow(day);
    if (channelId) {
        queueProgrammes(day, *channelId, window, live, callback, place);
        return CallbackHandle(live);
    }
    m_helper.updateEpgDownloadTimeStamp(engine::localTime(window.start));
    // Without a channel id, each call queues the next batch of channels from where the last one
    // stopped. With 10 channels and a batch of 4, say, calls queue 4, 4 and 2, then start over.
    for (int i = 0; i < prefetchCount && m_prefetchCursor < m_channels.size(); ++i) {
        ++m_prefetchCursor;
        queueProgrammes(day, m_channels[m_prefetchCursor - 1].id, window, live, callback, place);
    }
    // Also covers a channel list that has become shorter than the cursor: that call queues nothing
    // and the next begins at the first channel.
    if (m_prefetchCursor >= m_channels.size())
        m_prefetchCursor = 0;
    return CallbackHandle(live);
}

engine::HttpRequest Api::programmeRequest(std::string_view channelId, const Helper::Window& window) const
{
    return replies::bounded(boxRequest(HttpMethod::get, "/EPG/Programs/getRange",
                                { { "channelId", engine::percentEncode(channelId) }, { "startTime", std::to_string(window.start) }, { "endTime", std::to_string(window.end) } }),
        replies::maxProgrammeDayBytes);
}

void Api::queueProgrammes(int day, const std::string& channelId, const Helper::Window& window, const std::shared_ptr<bool>& live, const ProgrammeCallback& callback, ProgrammeQueue::Place place)
{
    m_queue.queueRequest(programmeRequest(channelId, window), [this, day, channelId, live, callback](const engine::HttpReply& reply) {
        auto answer = [&](std::string_view result) {
            if (*live && callback)
                callback(result, day);
        };
        if (reply.isError) {
            // The old list goes too, so after a failed refresh programmes() returns null instead
            // of outdated data.
            dropList(day, channelId);
            answer(outcome::noData);
            return;
        }
        // Without this check storeList would create the missing bucket through m_store[day].
        if (!m_store.contains(day))
            return;
        auto list = reply.bodyTooLarge ? std::nullopt : replies::programmes(reply.body);
        if (!list) {
            dropList(day, channelId);
            answer(outcome::noData);
            return;
        }
        storeList(day, channelId, std::move(*list));
        answer(outcome::dataReceived);
    }, place, [day, live, callback] {
        // Runs when the queue drops the request unanswered and appDataReset passes that on;
        // cancelDownload discards it.
        if (*live && callback)
            callback(outcome::noData, day);
    });
}

// Looking a list up counts as using it, which shields it from keepWithinBudget for a while. The
// pointer leads into the store, so it must not be kept across anything that drops the list or
// empties its day.
ProgrammeList* Api::programmes(int day, const std::string& channelId)
{
    auto bucket = m_store.find(day);
    if (bucket == m_store.end())
        return nullptr;
    auto list = bucket->second.find(channelId);
    if (list == bucket->second.end())
        return nullptr;
    if (auto stored = m_stored.find(ListKey(day, channelId)); stored != m_stored.end()) {
        stored->second.usedAt = m_services.clock.nowMs();
        stored->second.useOrder = ++m_useCounter;
    }
    return &list->second;
}

void Api::storeList(int day, const std::string& channelId, ProgrammeList list)
{
    const ListKey key(day, channelId);
    StoredList& stored = m_stored[key];
    // The old size comes off before the new one is added: replacing 5000 bytes with 7000 raises
    // the total by 2000.
    m_storedBytes -= stored.bytes;
    // The size has to be taken here, before the list is moved into the store below.
    stored = { estimatedBytes(list), m_services.clock.nowMs(), ++m_useCounter };
    m_storedBytes += stored.bytes;
    m_store[day].insert_or_assign(channelId, std::move(list));
    keepWithinBudget(key);
}

void Api::dropList(int day, const std::string& channelId)
{
    if (auto stored = m_stored.find(ListKey(day, channelId)); stored != m_stored.end()) {
        m_storedBytes -= stored->second.bytes;
        m_stored.erase(stored);
    }
    if (auto bucket = m_store.find(day); bucket != m_store.end())
        bucket->second.erase(channelId);
}

void Api::forgetDay(int day)
{
    // Keys sort by day and then by channel id, and the empty id sorts first, so the walk starts at
    // the day's first list. Only the size records go; the caller must replace the bucket.
    for (auto stored = m_stored.lower_bound(ListKey(day, {})); stored != m_stored.end() && stored->first.first == day;) {
        m_storedBytes -= stored->second.bytes;
        stored = m_stored.erase(stored);
    }
}

// The least recently used lists go first; a list in use stays even past the budget, so that
// what a screen shows is never dropped (and asked for again) under it.
void Api::keepWithinBudget(const ListKey& kept)
{
    const double inUseSince = m_services.clock.nowMs() - programmeInUseMs;
    while (m_storedBytes > m_programmeBudget) {
        auto oldest = m_stored.end();
        for (auto stored = m_stored.begin(); stored != m_stored.end(); ++stored) {
            // The list just stored is exempt, even if it exceeds the budget alone. Among the
            // others idle long enough, the lowest useOrder is the least recently used.
            if (stored->first != kept && stored->second.usedAt <= inUseSince && (oldest == m_stored.end() || stored->second.useOrder < oldest->second.useOrder))
                oldest = stored;
        }
        if (oldest == m_stored.end())
            return;
        // The key is copied because dropList erases the record that holds it and still needs the
        // channel id afterwards.
        const ListKey key = oldest->first;
        dropList(key.first, key.second);
    }
}

int Api::getAuditionIndex(int day, const std::string& channelId) const
{
    auto bucket = m_store.find(day);
    if (bucket == m_store.end())
        return 1;
    auto list = bucket->second.find(channelId);
    if (list == bucket->second.end())
        return 1;
    const std::time_t reference = m_helper.getCurrentTime(day);
    for (size_t i = 0; i < list->second.size(); ++i) {
        // The result counts from 1. With ends at 10:00, 11:00 and 12:00, a reference of 10:30
        // gives 2, and 11:00 gives 3, as a programme ending at that moment is over. No match, like
        // no list, gives 1.
        if (list->second[i].endTime > reference)
            return static_cast<int>(i) + 1;
    }
    return 1;
}

void Api::cancelDownload()
{
    // The caller cancels its own requests: nothing is told.
    m_queue.reset();
    cancelRegistered();
}

void Api::appDataReset()
{
    // The drop callbacks are held back until the end, since one may call straight back into this
    // object.
    auto dropped = m_queue.reset();
    cancelRegistered();
    m_apps = AppsData {};
    m_prefetchCursor = 0;
    for (int day = 0; day <= 2; ++day) {
        forgetDay(day);
        // Creates the bucket where there was none, so getChannelData accepts days 0 to 2 after a
        // reset without any probing.
        m_store[day] = DayBucket {};
    }
    m_channels.clear();
    // Whoever waits for a dropped request hears of it once the data is in its reset state.
    for (auto& onDropped : dropped)
        onDropped();
}

}
