#pragma once

// The Box link: everything that passes between the app and the box or the operator's content
// server. Screens call it by these names; every call returns at once and its outcome comes
// later through a callback, on the loop thread. Nothing here throws across to the callers.
//
// Made once by start-up, once the saved state is loaded, on what it needs of the app and the
// engine and nothing more (BoxLinkServices):   context.api = std::make_unique<Api>(boxLinkServices(context));
//
//  - Box requests go to "http://" + current box address + path + query, with the header
//    Content-Type "application/x-www-form-urlencoded" and no body; so do the content server's.
//  - Query values travel percent-encoded as URI query values (a channel id "Film+1&x" travels
//    as "Film%2B1%26x"); named keys, digits and plain ids are unchanged by that.
//  - Commands (keys, volume, channel switch, reminders, recordings): with no HTTP reply at all
//    the Wi-Fi check runs and the callback is not called (reminders and recordings: it is, with
//    the reply's isError set); otherwise, whatever the status, the callback gets the reply and
//    the operation's extra value. The body is the caller's to read (replies.h reads volume,
//    reminder and timer lists).
//  - Cancelling (a returned request, a CallbackHandle, cancelScan, cancelDownload) guarantees
//    that the callback is not called. Destroying the Api cancels everything it started (but
//    not from inside one of its own callbacks).
//  - Tables handed out (`returnChannelsList`, `returnChannelsData`, `returnAvailableDays`,
//    `returnAppsData`, `returnIpInfo`) are the Api's own, shared, not copies: read them in
//    place; they change when their data arrives again or is reset.

#include "app/libs/api/ProgrammeQueue.h"
#include "app/libs/api/SaveData.h"
#include "app/libs/api/client.h"
#include "app/libs/api/helper.h"
#include "app/libs/api/records.h"
#include "app/libs/api/strings.h"
#include "engine/core/Clock.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Weak.h"
#include "engine/net/Http.h"
#include "engine/net/Udp.h"
#include "engine/platform/Network.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kalvo {

// A dynamic value, as views pass them (the extra values of the command callbacks).
using Value = nlohmann::json;

// Outcomes passed to callbacks, in the system's own words.
namespace outcome {
inline constexpr std::string_view success = "success";
inline constexpr std::string_view fail = "fail";
inline constexpr std::string_view dataReceived = "data recieved";
inline constexpr std::string_view noData = "noData";
}

// Lets a caller drop its interest in an answer: after cancel() the callback is never called.
// The work itself goes on (a programme list still lands in the store for the other screens).
// The handle does not keep the work's flag alive: once the work has called back for the last
// time and let go of it, the handle is no longer active (a view's lifetime then forgets it).
class CallbackHandle {
public:
    CallbackHandle() = default;
    explicit CallbackHandle(const std::shared_ptr<bool>& live) : m_live(live) {}
    void cancel()
    {
        if (auto live = m_live.lock())
            *live = false;
        m_live.reset();
    }
    bool isActive() const
    {
        auto live = m_live.lock();
        return live && *live;
    }

private:
    std::weak_ptr<bool> m_live;
};

// Wraps `callback` so that cancelling `handle` silences it.
template<class... Args>
std::function<void(Args...)> guarded(std::function<void(Args...)> callback, CallbackHandle& handle)
{
    if (!callback)
        return {};
    auto live = std::make_shared<bool>(true);
    handle = CallbackHandle(live);
    return [live, callback = std::move(callback)](Args... args) {
        if (*live)
            callback(std::forward<Args>(args)...);
    };
}

// The answer of `isLastActiveBoxInRange`.
struct ActiveBoxProbe {
    bool isInRange = false;
    std::string activeBoxIp; // `stbActive` of the saved state when the probe answered
};

// The operator's content server when nothing else is said.
inline constexpr std::string_view defaultContentServer = "127.0.0.1:8080";

// Everything the Box link uses, handed over by whoever makes it: the app's start-up builds it
// from the app's context (boxLinkServices, app/libs/AppContext.h), kalvo-cli and the tests from
// their own parts. The Box link knows nothing else of the app: no screen, no display.
struct BoxLinkServices {
    engine::Clock& clock;
    engine::Scheduler& scheduler;
    engine::HttpClient& http;
    engine::UdpNetwork& udp;
    engine::NetworkMonitor& network; // the Wi-Fi check reads it
    // Shows a message with buttons (the Wi-Fi alert); `onDismiss` gets the button's index. Null:
    // nothing is shown and nothing answers.
    std::function<void(const std::string& title, const std::string& message, const std::vector<std::string>& buttons, std::function<void(int button)> onDismiss)> showAlert;
    SaveData& saveData;         // the saved state: known boxes, active box, promo showings
    std::function<void()> save; // writes saveData, after each change the Box link makes
    const Strings& strings;     // the texts the Box link shows
    std::string contentServer;  // the operator's content server, "host" or "host:port"
    std::string appsDocument;   // the apps document's address (on the content server)
    std::string activeBox;      // the box requests go to at first; the saved stbActive in the app
    engine::Console* console = nullptr; // told what the Box link leaves out (a flood of search answers); null: nobody
};

class Api : public engine::Trackable {
public:
    static constexpr const char* contentType = "application/x-www-form-urlencoded";
    static constexpr int probeTimeoutMs = 3000;
    static constexpr double zapDigitSpacingMs = 200;
    static constexpr double wifiLatchMs = 500;
    static constexpr double scanTimeMs = 12000;
    static constexpr int prefetchCount = 6;
    // What the programme store may hold (estimated bytes of its lists): past it, the lists used
    // longest ago are dropped, but never one used within the last programmeInUseMs (a list a
    // screen shows is read at least that often).
    static constexpr size_t programmeBudgetBytes = 64u << 20;
    static constexpr double programmeInUseMs = 2000;
    static constexpr const char* probeChannel = "tele5";

    using CommandCallback = std::function<void(const engine::HttpReply& reply, const Value& extra)>;
    using OutcomeCallback = std::function<void(std::string_view outcome)>;
    // "data recieved", or "noData" with the day number (the day also comes with the former).
    using ProgrammeCallback = std::function<void(std::string_view outcome, int day)>;

    // Starts on the box `services.activeBox`.
    explicit Api(BoxLinkServices services);
    ~Api() override;
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    Helper& helper() { return m_helper; }
    Client& client() { return m_client; }

    // ---- Commands and the box's state ----

    // The Wi-Fi check: true on Wi-Fi. Fails (false) when no connection exists and the 500 ms
    // latch of the last alert is over, or on mobile data while no Wi-Fi alert is on screen;
    // failing clears the chosen box and shows the Wi-Fi alert.
    bool isOnWifi();
    // Chooses the box (nothing: no box, "000.000.000.000") and saves it as `stbActive`; sets the
    // box-changed flag when it differs from the saved one (always when nothing is given).
    void setStbId(std::optional<std::string> address = std::nullopt);
    const std::string& currentAddress() const { return m_address; }

    // These four return a handle that drops the callback (a view's clean-up); the request
    // itself goes on, and so does the Wi-Fi check when no reply comes.
    // GET /Main/State/get. The callback gets `standby` (nothing when absent) when the body is
    // JSON; a body that is not JSON calls nothing; no reply runs the Wi-Fi check.
    CallbackHandle getStbStatus(std::function<void(std::optional<bool> standby)> callback = {});
    // POST /RemoteControl/KeyHandling/sendKey?key=...; extra value: the empty text. Keys reach
    // the box in the order sent: one waits until the one before it is answered or has been out
    // 100 ms; one that gets no reply drops the keys waiting behind it.
    CallbackHandle sendKey(std::string_view key, CommandCallback callback = {});
    // GET /RemoteControl/Volume/get (kind "get", the only one), registered under "get" and a
    // number from 1 to 1000; extra value: that registry key.
    CallbackHandle volumeRequest(std::string_view kind, CommandCallback callback);
    // Sends the channel number's digits as keys, one every 200 ms from 200 ms after the call,
    // whatever the replies; extra value of each: the empty text. An empty number sends nothing.
    CallbackHandle zapProgram(CommandCallback callback, std::string_view channelNumber);
    CallbackHandle zapProgram(CommandCallback callback, int64_t channelNumber);

    // Reminders and recordings; each returns the request in flight, which the caller may cancel.
    // Unlike the other commands, these call back on no reply too (isError set, after the Wi-Fi
    // check): the user waits for them, and the popup that sent one tells what happened.
    // GET /EPG/Reminders/remindEvent?channelId=&time=&ignoreConflict=; extra: `extra`.
    engine::PendingRequest reminderAdd(CommandCallback callback, std::string_view channelId, int64_t startTime, int ignoreConflict, Value extra = {});
    // GET /EPG/Reminders/delete?reminderId=; extra: null.
    engine::PendingRequest reminderDelete(CommandCallback callback, std::string_view reminderId);
    // GET /EPG/Reminders/getList?channelId=; extra: `extra`.
    engine::PendingRequest reminderGet(CommandCallback callback, std::string_view channelId, Value extra = {});
    // GET /EPG/Timers/recordEvent?channelId=&time=&ignoreConflict=; extra: `extra`.
    engine::PendingRequest recAdd(CommandCallback callback, std::string_view channelId, int64_t startTime, int ignoreConflict, Value extra = {});
    // GET /EPG/Timers/delete?timerId=; extra: the timer id.
    engine::PendingRequest recDelete(CommandCallback callback, std::string_view timerId);
    // GET /EPG/Timers/getList?channelId=; extra: `extra`.
    engine::PendingRequest recGet(CommandCallback callback, std::string_view channelId, Value extra = {});

    // ---- Known boxes, probe and search ----

    // Each searches `stbList` from its last entry to its first and acts on the first match.
    // Appends {ip, name = ip} and saves; false when the address is known already.
    bool saveStbIp(const std::string& address);
    // Renames and saves; false when no entry has the address.
    bool changeIpName(const std::string& address, const std::string& name);
    // Removes and saves; resets `stbActive` to "000.000.000.000" when it was this address (the
    // current box address stays until the next setStbId). False when no entry matched.
    bool deleteIp(const std::string& address);
    // The entry itself (valid until the list changes), or null.
    BoxEntry* returnIpInfo(const std::string& address);

    // These three return a handle that drops the callback (a view's clean-up); the probe or the
    // search itself goes on.
    // Probes GET /Main/State/get with a 3 s time-out: true when a reply came whose body contains
    // "standby" and is JSON. False at once, nothing sent, when the Wi-Fi check fails or there is
    // no address. A second probe of the same address replaces the first, which then never calls.
    CallbackHandle isBoxInRange(std::function<void(bool inRange)> callback, std::optional<std::string> address);
    // Probes `stbActive` as read now; answers with the result and `stbActive` as read then.
    CallbackHandle isLastActiveBoxInRange(std::function<void(const ActiveBoxProbe&)> callback);
    // Searches for 12 s; every answer's address goes through saveStbIp (`newIp`: it was added);
    // the end report is passed on unchanged.
    CallbackHandle scanForBox(std::function<void(const ScanReport&)> callback);
    // Cancels the search (no end report) and every registered request (probes, volume reads).
    void cancelScan();

    // ---- Programme data ----

    // Probes days -6 to 6 one after the other (the fourteenth probe only ends the run), then
    // empties the buckets of the available days; true when at least one day is available. A call
    // while a run goes on starts the run afresh, and every waiting callback gets its answer.
    CallbackHandle getAvailableDays(std::function<void(bool anyDay)> callback);
    const std::vector<AvailableDay>& returnAvailableDays() const { return m_availableDays; }
    // The day's label, or "brak danych" when the day is not available.
    std::string returnDayLable(int day) const;
    // GET /Live/Channels/getList: "success" with at least one channel, else "fail".
    CallbackHandle getChannelsList(OutcomeCallback callback);
    const std::vector<Channel>& returnChannelsList() const { return m_channels; }
    ProgrammeStore& returnChannelsData() { return m_store; }
    // Queues programme requests for the day: for the channel, or without one the next six
    // channels of the list (the prefetch, which also sets the EPG download timestamp). A day
    // without a bucket is dropped silently. The callback runs once per channel request, also
    // ("noData") when a data reset drops the request; `first` puts a request the user waits
    // for ahead of those already waiting.
    CallbackHandle getChannelData(ProgrammeCallback callback, int day, std::optional<std::string> channelId = std::nullopt, ProgrammeQueue::Place place = ProgrammeQueue::Place::last);
    // The programme request of one channel for a day window (Helper::dayWindow), as
    // getChannelData queues it: for a caller that sends these requests itself and reads the
    // replies with replies::eachProgramme.
    engine::HttpRequest programmeRequest(std::string_view channelId, const Helper::Window& window) const;
    // The channel's list of the day in the store, or null. Screens read what they show through
    // here: it marks the list as in use, which the store's budget keeps.
    ProgrammeList* programmes(int day, const std::string& channelId);
    // The estimated bytes of the lists the store got from the box, and its budget (the default
    // for the app; a benchmark of the whole store lifts it).
    size_t storedProgrammeBytes() const { return m_storedBytes; }
    void setProgrammeBudget(size_t bytes) { m_programmeBudget = bytes; }
    // Position from 1 of the channel's programme running at the day's reference time; 1 when
    // none is or the channel has no list.
    int getAuditionIndex(int day, const std::string& channelId) const;
    // Cancels the downloads, empties the apps data and the channel list, gives days 0 to 2 new
    // empty buckets and starts the prefetch from the first channel again; then every programme
    // request it dropped answers "noData".
    void appDataReset();
    // Empties the programme queue (its request in flight included) and cancels every
    // registered request; what it drops calls nothing back.
    void cancelDownload();

    // ---- Apps and the operator's documents ----

    // Fetches the apps document and the box's app list and merges them; "success" once merged,
    // no call at all on failure.
    CallbackHandle getAppsData(OutcomeCallback callback);
    // The app records of the category's set ("all": every app) that the box reported, in order.
    std::vector<const AppRecord*> returnActiveApps(std::string_view categoryId) const;
    const AppsData& returnAppsData() const { return m_apps; }
    // GET /Applications/Lifecycle/open?appId=, without a Wi-Fi check. The callback, if any, hears
    // whether the box started the app (a 2xx reply), refused it (any other status) or did not
    // answer at all.
    enum class AppOpening { started, refused, noReply };
    CallbackHandle turnOnApp(std::string_view appId, std::function<void(AppOpening)> callback = {});
    // Fetches the promo document and applies the showing rules: the callback gets the promo to
    // show, or nothing (false) when the document is not JSON or the promo was shown once
    // already; it is not called when the document cannot be had or nothing is to be shown.
    // A promo to show is not yet counted as shown: promoShown records the showing.
    CallbackHandle getPromo(std::function<void(const std::optional<PromoRecord>& promo)> callback);
    // The promo is on screen: marks it seen and starts its count of skipped starts again.
    void promoShown(const std::string& promoId);

    // ---- Addresses of the operator's content server ----

    // The logo of a channel on the content server, downloaded when its file is missing.
    std::string channelLogoAddress(std::string_view channelId) const;
    // The apps document on the content server `contentServer`; production builds read the
    // first version of it.
    static std::string appsDocumentAddress(std::string_view contentServer, bool production);
    // The name of that file in the temporary directory: "tvp1.png" for the id "tvp1"; an id
    // that is no plain file name is made one (app/libs/api/fileNames.h).
    static std::string channelLogoFile(std::string_view channelId);

    // The programme queue, for tests and the benchmark.
    const ProgrammeQueue& programmeQueue() const { return m_queue; }

private:
    struct QueryParam {
        std::string_view name;
        std::string value; // percent-encoded already
    };
    engine::HttpRequest boxRequest(engine::HttpMethod method, std::string_view path, std::initializer_list<QueryParam> query = {}) const;
    // A GET with the request header; a 3xx is its reply (for the box and the probe).
    engine::HttpRequest requestTo(std::string address) const;
    // The same to the operator's content server, whose redirects are followed.
    engine::HttpRequest contentRequest(std::string address) const;
    // "http://" + the box address + path; an address that is no plain host[:port] is
    // percent-encoded, so that it cannot name another host or path.
    static std::string boxUrl(std::string_view address, std::string_view path);
    // Sends a request that the Api cancels when it is destroyed.
    engine::RequestId send(engine::HttpRequest request, std::function<void(const engine::HttpReply&)> onDone);
    // Whether a command without any reply calls back (with the reply's isError set) after the
    // Wi-Fi check, or only runs the check.
    enum class NoReply { silent, told };
    engine::PendingRequest sendCommand(engine::HttpRequest request, CommandCallback callback, Value extra, NoReply noReply = NoReply::silent);
    // Sends the next waiting key, if any, when no key is awaited.
    void sendNextKey();
    // The key numbered `number` has been answered, or has been out long enough.
    void keyDone(uint64_t number);
    void registerRequest(const std::string& key, engine::RequestId id);
    void cancelRegistered();
    void save();

    void probeNextDay();
    void finishDayProbes();
    void queueProgrammes(int day, const std::string& channelId, const Helper::Window& window, const std::shared_ptr<bool>& live, const ProgrammeCallback& callback, ProgrammeQueue::Place place);
    // The store's lists as they came from the box, for its budget.
    using ListKey = std::pair<int, std::string>; // day, channel id
    struct StoredList {
        size_t bytes = 0;
        double usedAt = 0;   // monotonic ms
        uint64_t useOrder = 0;
    };
    void storeList(int day, const std::string& channelId, ProgrammeList list);
    void dropList(int day, const std::string& channelId);
    void forgetDay(int day);
    void keepWithinBudget(const ListKey& kept);
    void mergeApps(const std::vector<std::string>& boxApps);

    BoxLinkServices m_services;
    Helper m_helper;
    Client m_client;
    ProgrammeQueue m_queue;
    std::string m_address;

    // The pending-request registry: volume reads and probes in flight, by key.
    std::map<std::string, engine::PendingRequest, std::less<>> m_registry;
    // Every request sent outside the queue and not yet answered.
    std::unordered_set<engine::RequestId> m_sent;
    std::vector<engine::TimerHandle> m_zapTimers;
    // Keys reach the box in the order pressed: two sent at once travel on two connections and may
    // arrive the other way round (typed text scrambled). So a key waits until the one before it
    // has been answered, or has been out `keyOvertakeMs` (it is at the box by then; a slow box
    // still gets the keys in rhythm).
    static constexpr double keyOvertakeMs = 100;
    struct WaitingKey {
        engine::HttpRequest request;
        CommandCallback callback;
    };
    std::deque<WaitingKey> m_waitingKeys;
    uint64_t m_keysSent = 0;
    std::optional<uint64_t> m_keyAwaited;
    engine::TimerHandle m_keyOvertake;
    std::minstd_rand m_random;

    bool m_wifiLatch = false;
    bool m_wifiAlertShown = false;

    std::vector<AvailableDay> m_availableDays;
    static constexpr int dayCounterIdle = -7;
    int m_dayCounter = dayCounterIdle;
    std::vector<std::pair<std::shared_ptr<bool>, std::function<void(bool)>>> m_dayCallbacks;
    engine::PendingRequest m_dayProbe;

    std::vector<Channel> m_channels;
    ProgrammeStore m_store;
    size_t m_prefetchCursor = 0;
    std::map<ListKey, StoredList> m_stored;
    size_t m_storedBytes = 0;
    uint64_t m_useCounter = 0;
    size_t m_programmeBudget = programmeBudgetBytes;

    AppsData m_apps;
};

}
