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

std::string dateLable(std::time_t t)
{
    const std::tm tm = engine::localTime(t);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%d-%m-%Y", &tm);
    return std::string(text, length);
}

}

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
    const std::time_t t = m_helper.startOfHour() + static_cast<std::time_t>(day) * 86400;
    // Only the status tells; the body is not wanted.
    auto request = replies::bounded(boxRequest(HttpMethod::get, "/EPG/Programs/getRange",
                                        { { "channelId", probeChannel }, { "startTime", std::to_string(t) }, { "endTime", std::to_string(t + 1) } }),
        0);
    const engine::RequestId id = send(std::move(request), [this, day, t](const engine::HttpReply& reply) {
        m_dayProbe = {};
        if (day == 7) {
            finishDayProbes();
            return;
        }
        if (!reply.isError && reply.status == 200)
            m_availableDays.push_back(AvailableDay { day == 0 ? std::string(todayLable) : dateLable(t), day });
        m_dayCounter = day + 1;
        probeNextDay();
    });
    m_dayProbe = engine::PendingRequest(m_services.http, id);
}

void Api::finishDayProbes()
{
    for (const AvailableDay& day : m_availableDays)
        m_store[day.whatDay] = DayBucket {};
    m_dayCounter = dayCounterIdle;
    const bool anyDay = !m_availableDays.empty();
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

CallbackHandle Api::getChannelData(ProgrammeCallback callback, int day, std::optional<std::string> channelId)
{
    if (!m_store.contains(day))
        return {};
    auto live = std::make_shared<bool>(true);
    const Helper::Window window = m_helper.dayWindow(day);
    if (channelId) {
        queueProgrammes(day, *channelId, window, live, callback);
        return CallbackHandle(live);
    }
    m_helper.updateEpgDownloadTimeStamp(engine::localTime(window.start));
    for (int i = 0; i < prefetchCount && m_prefetchCursor < m_channels.size(); ++i) {
        ++m_prefetchCursor;
        queueProgrammes(day, m_channels[m_prefetchCursor - 1].id, window, live, callback);
    }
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

void Api::queueProgrammes(int day, const std::string& channelId, const Helper::Window& window, const std::shared_ptr<bool>& live, const ProgrammeCallback& callback)
{
    m_queue.queueRequest(programmeRequest(channelId, window), [this, day, channelId, live, callback](const engine::HttpReply& reply) {
        auto answer = [&](std::string_view result) {
            if (*live && callback)
                callback(result, day);
        };
        auto bucket = m_store.find(day);
        if (reply.isError) {
            if (bucket != m_store.end())
                bucket->second.erase(channelId);
            answer(outcome::noData);
            return;
        }
        if (bucket == m_store.end())
            return;
        auto list = reply.bodyTooLarge ? std::nullopt : replies::programmes(reply.body);
        if (!list) {
            bucket->second.erase(channelId);
            answer(outcome::noData);
            return;
        }
        bucket->second.insert_or_assign(channelId, std::move(*list));
        answer(outcome::dataReceived);
    });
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
        if (list->second[i].endTime > reference)
            return static_cast<int>(i) + 1;
    }
    return 1;
}

void Api::cancelDownload()
{
    m_queue.reset();
    cancelRegistered();
}

void Api::appDataReset()
{
    cancelDownload();
    m_apps = AppsData {};
    m_prefetchCursor = 0;
    for (int day = 0; day <= 2; ++day)
        m_store[day] = DayBucket {};
    m_channels.clear();
}

}
