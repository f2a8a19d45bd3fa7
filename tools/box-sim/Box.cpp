/*
 * Answers a box's HTTP requests by looking up path and method in a table and calling the matching
 * handler. Programmes and channels come from the guide and applications from the operator data,
 * both read without a lock; the box's own state is read and changed under one mutex. Adding a
 * reminder or recording first resolves the programme, then takes the lock for the conflict check
 * and the insertion together. The mutex is not recursive, so a handler holding it must not call
 * another member that locks.
 */
#include "box-sim/Box.h"

#include "box-sim/JsonText.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace boxsim {

namespace {

using json = nlohmann::ordered_json;

// Compact output; bytes that are not valid UTF-8 become the replacement character, where the
// library's default would throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply ok() { return Reply::json(R"({"status":"OK"})"); }

// The longest range the box answers at once; the app asks for one day at a time.
constexpr long long longestRange = 31LL * 86400;

// Whole seconds, the unit of the guide's times and of the stored reminders and recordings.
long long currentTime() { return static_cast<long long>(std::time(nullptr)); }

// Other spellings, such as "TRUE" or an empty text, give nothing, which setState reports as an
// error.
std::optional<bool> parseFlag(const std::string& text)
{
    if (text == "1" || text == "true")
        return true;
    if (text == "0" || text == "false")
        return false;
    return std::nullopt;
}

} // namespace

// The settings are copied, so reset can return to them later. The guide and the operator data are
// kept as references and must outlive the box.
Box::Box(std::string address, const BoxSettings& settings, const Guide& guide, const OperatorData& operatorData)
    : m_settings(settings)
    , m_guide(guide)
    , m_operator(operatorData)
    , m_address(std::move(address))
    , m_standby(settings.standby)
    , m_volume(settings.volume)
    , m_muted(settings.muted) {}

// A matching path with the wrong method does not end the search; it is only remembered. GET on the
// sendKey path thus runs through the table and ends as 405, while a path found in no row ends as
// 404.
Reply Box::handle(const Request& request)
{
    struct Route {
        std::string_view method;
        std::string_view path;
        std::function<Reply(Box&, const Request&)> answer;
    };
    // Built once, on the first request, and shared by the boxes, so a row holds no box: handle
    // passes the current one. Lambdas adapt the handlers that take no request.
    static const Route routes[] = {
        { "GET", "/Main/State/get", [](Box& box, const Request&) { return box.state(); } },
        { "POST", "/RemoteControl/KeyHandling/sendKey", &Box::sendKey },
        { "GET", "/RemoteControl/Volume/get", [](Box& box, const Request&) { return box.volume(); } },
        { "GET", "/EPG/Reminders/getList", &Box::reminderList },
        { "GET", "/EPG/Reminders/remindEvent", &Box::reminderAdd },
        { "GET", "/EPG/Reminders/delete", &Box::reminderDelete },
        { "GET", "/EPG/Timers/getList", &Box::recordingList },
        { "GET", "/EPG/Timers/recordEvent", &Box::recordingAdd },
        { "GET", "/EPG/Timers/delete", &Box::recordingDelete },
        { "GET", "/Live/Channels/getList", [](Box& box, const Request&) { return box.channels(); } },
        { "GET", "/EPG/Programs/getRange", &Box::programmeRange },
        { "GET", "/Applications/State/get", [](Box& box, const Request&) { return box.apps(); } },
        { "GET", "/Applications/Lifecycle/open", &Box::openApp },
        { "GET", "/description.xml", [](Box& box, const Request&) { return box.description(); } },
    };
    bool pathKnown = false;
    for (const Route& route : routes) {
        if (route.path != request.path)
            continue;
        pathKnown = true;
        // HEAD is answered like GET (the HTTP layer leaves the body out).
        if (route.method == request.method || (route.method == "GET" && request.method == "HEAD")) {
            return route.answer(*this, request);
        }
    }
    return pathKnown ? Reply::error(405, "Method not allowed") : Reply::error(404, "Unknown path");
}

Reply Box::state()
{
    std::lock_guard lock(m_mutex);
    // The JSON library turns a braced list of pairs that start with a string into an object, here
    // {"standby":false}.
    return Reply::json(dump({ { "standby", m_standby } }));
}

// Any key name is accepted and remembered as the last key, but just four of them change the state.
// The others still get an OK reply.
Reply Box::sendKey(const Request& request)
{
    const auto key = request.param("key");
    if (!key)
        return Reply::error(400, "Missing parameter key");
    std::lock_guard lock(m_mutex);
    m_lastKey = *key;
    if (*key == "on_off") {
        m_standby = !m_standby;
    } else if (*key == "mute") {
        m_muted = !m_muted;
    } else if (*key == "volume_up" || *key == "volume_down") {
        const int step = *key == "volume_up" ? m_settings.volumeStep : -m_settings.volumeStep;
        // The volume stops at the ends of the range: with a step of 5, 98 goes up to 100 and 3
        // goes down to 0.
        m_volume = std::clamp(m_volume + step, 0, 100);
        // As on a television set, changing the volume ends muting.
        m_muted = false;
    }
    return ok();
}

Reply Box::volume()
{
    std::lock_guard lock(m_mutex);
    return Reply::json(dump({ { "volume", m_volume }, { "muted", m_muted } }));
}

// Checks run from the request's form to the guide's content: 400 for missing or malformed
// parameters, then 404 for an unknown channel or start time. The caller must test error first;
// when it is empty, both channel and programme are set. No lock is needed, as the box's own state
// is not touched.
Box::EventLookup Box::lookUpEvent(const Request& request) const
{
    EventLookup lookup;
    const auto channelId = request.param("channelId");
    const auto time = request.param("time");
    if (!channelId || !time) {
        lookup.error = Reply::error(400, "Missing parameter channelId or time");
        return lookup;
    }
    const auto start = parseInteger(*time);
    if (!start) {
        lookup.error = Reply::error(400, "Parameter time must be whole seconds");
        return lookup;
    }
    lookup.channel = m_guide.channel(*channelId);
    if (!lookup.channel) {
        lookup.error = Reply::error(404, "Unknown channel");
        return lookup;
    }
    const auto [first, last] = m_guide.dataWindow(static_cast<std::time_t>(currentTime()));
    // The window includes its first second but not its last. A start outside it is not looked up
    // and gets the same 404 as a time at which nothing starts.
    if (*start >= first && *start < last)
        lookup.programme = m_guide.programmeStartingAt(*lookup.channel, *start);
    if (!lookup.programme) {
        lookup.error = Reply::error(404, "No programme starts at this time");
        return lookup;
    }
    // Only "1" switches the conflict check off; a missing parameter or any other value leaves it
    // on.
    lookup.ignoreConflict = request.param("ignoreConflict").value_or("0") == "1";
    return lookup;
}

// Without channelId the reminders of all channels are listed. A channel that has none, even an
// unknown one, gives an empty array rather than an error.
Reply Box::reminderList(const Request& request)
{
    const auto channelId = request.param("channelId");
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const Reminder& reminder : m_reminders) {
        if (channelId && *channelId != reminder.channelId)
            continue;
        // The box names the reminded programme's start `endTime`, in milliseconds.
        list.push_back({ { "id", reminder.id },
            { "channelId", reminder.channelId },
            { "name", reminder.name },
            { "endTime", reminder.startTime * 1000 } });
    }
    return Reply::json(dump(list));
}

// The programme is resolved before the lock is taken, so guide lookups do not hold up other
// requests. One that starts in this very second already counts as started.
Reply Box::reminderAdd(const Request& request)
{
    EventLookup lookup = lookUpEvent(request);
    if (lookup.error)
        return *lookup.error;
    const Programme& programme = *lookup.programme;
    if (programme.startTime <= currentTime())
        return Reply::error(400, "The programme has already started");

    std::lock_guard lock(m_mutex);
    // ignoreConflict lets reminders on other channels pass but never a duplicate. With reminders
    // on channels A and B for the same start, a forced request for B passes A, reaches B and still
    // gets 409.
    for (const Reminder& reminder : m_reminders) {
        if (reminder.startTime != programme.startTime)
            continue;
        if (reminder.channelId == lookup.channel->id)
            return Reply::error(409, "Reminder already set");
        // Two programmes starting together cannot both be watched.
        if (!lookup.ignoreConflict)
            return Reply::error(409, "Conflict with reminder " + std::to_string(reminder.id));
    }
    // The number is taken only after the checks, so a refused request uses none up. Deleting a
    // reminder does not free its id for reuse.
    const long long id = m_nextReminderId++;
    m_reminders.push_back({ id, lookup.channel->id, std::string(programme.name), programme.startTime });
    return Reply::json(dump({ { "status", "OK" }, { "id", id } }));
}

// An id that is missing or not a number matches no reminder and gets the same 404 as an unknown
// one.
Reply Box::reminderDelete(const Request& request)
{
    const auto id = parseInteger(request.param("reminderId").value_or(""));
    std::lock_guard lock(m_mutex);
    // The test of id comes first because the lambda must not read an empty optional.
    const auto found = std::find_if(m_reminders.begin(), m_reminders.end(),
        [&](const Reminder& reminder) { return id && reminder.id == *id; });
    if (found == m_reminders.end())
        return Reply::error(404, "No such reminder");
    m_reminders.erase(found);
    return ok();
}

// Both times are sent in milliseconds, although they are stored in seconds. The channel id appears
// twice, at the top level and inside config, while the name is only in config.
Reply Box::recordingList(const Request& request)
{
    const auto channelId = request.param("channelId");
    std::lock_guard lock(m_mutex);
    json list = json::array();
    for (const Recording& recording : m_recordings) {
        if (channelId && *channelId != recording.channelId)
            continue;
        list.push_back({ { "id", recording.id },
            { "channelId", recording.channelId },
            { "startTime", recording.startTime * 1000 },
            { "endTime", recording.endTime * 1000 },
            { "config", { { "name", recording.name }, { "channelId", recording.channelId } } } });
    }
    return Reply::json(dump(list));
}

// Works like reminderAdd, but what limits it is the number of tuners, not a shared start time.
Reply Box::recordingAdd(const Request& request)
{
    EventLookup lookup = lookUpEvent(request);
    if (lookup.error)
        return *lookup.error;
    const Programme& programme = *lookup.programme;
    // A programme on air can still be recorded; one that has ended cannot.
    if (programme.endTime <= currentTime())
        return Reply::error(400, "The programme has ended");

    std::lock_guard lock(m_mutex);
    // Counts the recordings that share some time with the new programme, whatever their channel.
    // Both comparisons are strict, so a recording from 20:00 to 21:00 does not clash with a
    // programme that begins at 21:00. The loop runs to its end before tuners are judged, so a
    // duplicate is refused first, even under ignoreConflict.
    int overlapping = 0;
    for (const Recording& recording : m_recordings) {
        if (recording.channelId == lookup.channel->id && recording.startTime == programme.startTime) {
            return Reply::error(409, "Recording already set");
        }
        if (recording.startTime < programme.endTime && recording.endTime > programme.startTime)
            ++overlapping;
    }
    // With two tuners, one overlapping recording leaves room for the new one; two refuse it unless
    // the request ignores conflicts.
    if (overlapping >= m_settings.tuners && !lookup.ignoreConflict) {
        return Reply::error(409, "Conflict: no free tuner");
    }
    const long long id = m_nextRecordingId++;
    m_recordings.push_back(
        { id, lookup.channel->id, std::string(programme.name), programme.startTime, programme.endTime });
    return Reply::json(dump({ { "status", "OK" }, { "id", id } }));
}

// Recordings are named by timerId here, and their ids come from a counter separate from that of
// the reminders.
Reply Box::recordingDelete(const Request& request)
{
    const auto id = parseInteger(request.param("timerId").value_or(""));
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_recordings.begin(), m_recordings.end(),
        [&](const Recording& recording) { return id && recording.id == *id; });
    if (found == m_recordings.end())
        return Reply::error(404, "No such timer");
    m_recordings.erase(found);
    return ok();
}

// Reads only the guide, so it takes no lock.
Reply Box::channels()
{
    json list = json::array();
    for (const Channel& channel : m_guide.channels()) {
        list.push_back({ { "id", channel.id }, { "zap", channel.zap }, { "name", channel.name } });
    }
    return Reply::json(dump(list));
}

// Takes and returns times in seconds, unlike the reminder and recording lists, which send
// milliseconds.
Reply Box::programmeRange(const Request& request)
{
    const auto channelId = request.param("channelId");
    const auto from = parseInteger(request.param("startTime").value_or(""));
    const auto to = parseInteger(request.param("endTime").value_or(""));
    if (!channelId || !from || !to)
        return Reply::error(400, "Parameters channelId, startTime and endTime are required");
    // The order matters: once the start is known to be non-negative and the end to lie after it,
    // the subtraction cannot overflow. A range of exactly 31 days, 2678400 seconds, still passes.
    if (*from < 0 || *to <= *from || *to - *from > longestRange)
        return Reply::error(400, "Bad time range");
    const Channel* channel = m_guide.channel(*channelId);
    // An unknown channel answers with an empty array as its body, so a reader of the list can
    // parse it despite the 404.
    if (!channel)
        return Reply::json("[]", 404);

    // Outside the days the box has data for, it answers 404: that is what the day probe reads.
    const auto [first, last] = m_guide.dataWindow(static_cast<std::time_t>(currentTime()));
    // Cuts the request down to the data window. With a window of 1000 to 5000, a request for 500
    // to 2000 becomes 1000 to 2000, while one for 5000 to 6000 leaves nothing and gets 404.
    const long long begin = std::max(*from, first), end = std::min(*to, last);
    if (begin >= end)
        return Reply::json("[]", 404);

    // Written directly rather than through a JSON tree: this is the reply the app asks for
    // thousands of times.
    const std::vector<Programme> programmes = m_guide.programmes(*channel, begin, end);
    std::string body;
    // 320 bytes per programme is only an estimate to avoid repeated growth; longer entries still
    // fit, as the string grows when needed.
    body.reserve(programmes.size() * 320 + 2);
    body += '[';
    for (const Programme& programme : programmes) {
        // A size of 1 means that only the opening bracket is there, so the first programme gets no
        // comma before it.
        if (body.size() > 1)
            body += ',';
        body += "{\"id\":" + std::to_string(programme.eventId) + ",\"channelId\":";
        // Text goes through the JSON writer for quoting; numbers can be appended as they are.
        appendJsonString(body, channel->id);
        body += ",\"startTime\":" + std::to_string(programme.startTime);
        body += ",\"endTime\":" + std::to_string(programme.endTime);
        body += ",\"name\":";
        appendJsonString(body, programme.name);
        // Description and episode number are left out when empty, whereas subcategory is written
        // even then.
        if (!programme.description.empty()) {
            body += ",\"description\":";
            appendJsonString(body, programme.description);
        }
        body += ",\"subcategory\":";
        appendJsonString(body, programme.subcategory);
        if (!programme.episodeNum.empty()) {
            body += ",\"episodeNum\":";
            appendJsonString(body, programme.episodeNum);
        }
        body += '}';
    }
    body += ']';
    return Reply::json(std::move(body));
}

Reply Box::apps()
{
    json list = json::array();
    for (const std::string& id : m_operator.boxAppIds())
        list.push_back({ { "id", id } });
    return Reply::json(dump(list));
}

// Only ids from the operator's list can be opened. Each opening is appended, so the same
// application opened twice is recorded twice, in order.
Reply Box::openApp(const Request& request)
{
    const auto id = request.param("appId");
    if (!id)
        return Reply::error(400, "Missing parameter appId");
    const auto& installed = m_operator.boxAppIds();
    if (std::find(installed.begin(), installed.end(), *id) == installed.end()) {
        return Reply::error(404, "No such application");
    }
    std::lock_guard lock(m_mutex);
    m_openedApps.push_back(*id);
    return ok();
}

// Locks because description and describe may be reading the address in other threads.
void Box::setAddress(std::string address)
{
    std::lock_guard lock(m_mutex);
    m_address = std::move(address);
}

Reply Box::description()
{
    std::lock_guard lock(m_mutex);
    // A minimal device description at the address the search answers name.
    std::string text = "<?xml version=\"1.0\"?>\n"
                       "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
                       "  <specVersion><major>1</major><minor>0</minor></specVersion>\n"
                       "  <device>\n"
                       "    <deviceType>urn:kalvo:device:MediaPlayer:1</deviceType>\n"
                       "    <friendlyName>Kalvo Player ("
        + m_address + ")</friendlyName>\n"
                      "    <manufacturer>Kalvo</manufacturer>\n"
                      "    <modelName>Kalvo Player</modelName>\n"
                      "    <serviceList><service>\n"
                      "      <serviceType>urn:kalvo:RemoteControlServer:1</serviceType>\n"
                      "    </service></serviceList>\n"
                      "  </device>\n"
                      "</root>\n";
    return { 200, std::move(text), "text/xml; charset=utf-8" };
}

// One lock covers the whole copy, so the parts belong to the same moment. Times stay in seconds
// here, and the recordings appear under "timers".
json Box::describe() const
{
    std::lock_guard lock(m_mutex);
    json reminders = json::array();
    for (const Reminder& reminder : m_reminders) {
        reminders.push_back({ { "id", reminder.id },
            { "channelId", reminder.channelId },
            { "name", reminder.name },
            { "startTime", reminder.startTime } });
    }
    json recordings = json::array();
    for (const Recording& recording : m_recordings) {
        recordings.push_back({ { "id", recording.id },
            { "channelId", recording.channelId },
            { "name", recording.name },
            { "startTime", recording.startTime },
            { "endTime", recording.endTime } });
    }
    return { { "address", m_address }, { "standby", m_standby }, { "volume", m_volume },
        { "muted", m_muted }, { "lastKey", m_lastKey }, { "openedApps", m_openedApps },
        { "reminders", reminders }, { "timers", recordings } };
}

// Works in two passes: all parameters are parsed before any is applied. For standby=1 and
// volume=150 it returns false and leaves standby as it was. When a name is repeated with valid
// values, the last one counts.
bool Box::setState(const QueryParams& params, std::string& error)
{
    std::optional<bool> standby, muted;
    std::optional<long long> volume;
    for (const auto& [name, value] : params) {
        if (name == "box")
            continue;
        // The assignment is part of the condition: a value that cannot be parsed fails it and
        // falls through to the error below, as does an unknown name.
        if (name == "standby" && (standby = parseFlag(value)))
            continue;
        if (name == "muted" && (muted = parseFlag(value)))
            continue;
        // Checking the range here keeps the volume within the limits sendKey holds it to, and
        // makes the later cast to int lossless.
        if (name == "volume" && (volume = parseInteger(value)) && *volume >= 0 && *volume <= 100)
            continue;
        error = "cannot set " + name + " to \"" + value + "\"";
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (standby)
        m_standby = *standby;
    if (muted)
        m_muted = *muted;
    if (volume)
        m_volume = static_cast<int>(*volume);
    return true;
}

// The address stays, since it belongs to the listener and not to the state a test changes.
void Box::reset()
{
    std::lock_guard lock(m_mutex);
    m_standby = m_settings.standby;
    m_volume = m_settings.volume;
    m_muted = m_settings.muted;
    m_reminders.clear();
    m_recordings.clear();
    // These must match the initial values in the class. Ids start again, so one handed out before
    // a reset may later name a different entry.
    m_nextReminderId = 1;
    m_nextRecordingId = 1001;
    m_lastKey.clear();
    m_openedApps.clear();
}

} // namespace boxsim
