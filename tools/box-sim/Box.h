#pragma once
// One emulated box: its HTTP interface (state, keys, volume, reminders, recordings, channels,
// programme ranges, apps) over the shared guide, with state of its own that keys and list
// operations change. Safe to call from the HTTP threads at once.

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "box-sim/Guide.h"
#include "box-sim/Operator.h"
#include "box-sim/Request.h"

namespace boxsim {

struct BoxSettings {
    bool standby = false;
    int volume = 30;
    bool muted = false;
    int volumeStep = 5; // per "volume_up" or "volume_down" key
    int tuners = 2;     // recordings that may overlap before the box reports a conflict
};

class Box {
public:
    Box(std::string address, const BoxSettings& settings, const Guide& guide, const OperatorData& operatorData);

    // Answers one request of the box's interface (404 for unknown paths, 405 for wrong methods).
    Reply handle(const Request& request);

    // The address the box is known by, once its listener has bound its port.
    void setAddress(std::string address);

    // The box's state as JSON, for the control interface.
    nlohmann::ordered_json describe() const;
    // Sets standby, volume or muted from control parameters; false with a reason when invalid.
    bool setState(const QueryParams& params, std::string& error);
    // Back to the state it started with: no reminders, no recordings, no opened apps.
    void reset();

private:
    struct Reminder {
        long long id;
        std::string channelId;
        std::string name;
        long long startTime;
    };
    struct Recording {
        long long id;
        std::string channelId;
        std::string name;
        long long startTime, endTime;
    };

    Reply state();
    Reply sendKey(const Request& request);
    Reply volume();
    Reply reminderList(const Request& request);
    Reply reminderAdd(const Request& request);
    Reply reminderDelete(const Request& request);
    Reply recordingList(const Request& request);
    Reply recordingAdd(const Request& request);
    Reply recordingDelete(const Request& request);
    Reply channels();
    Reply programmeRange(const Request& request);
    Reply apps();
    Reply openApp(const Request& request);
    Reply description();

    // Finds the programme a reminder or recording request names, or the error reply.
    struct EventLookup {
        const Channel* channel = nullptr;
        std::optional<Programme> programme;
        bool ignoreConflict = false;
        std::optional<Reply> error;
    };
    EventLookup lookUpEvent(const Request& request) const;

    const BoxSettings m_settings;
    const Guide& m_guide;
    const OperatorData& m_operator;

    mutable std::mutex m_mutex;
    std::string m_address;
    bool m_standby;
    int m_volume;
    bool m_muted;
    std::vector<Reminder> m_reminders;
    std::vector<Recording> m_recordings;
    long long m_nextReminderId = 1;
    long long m_nextRecordingId = 1001;
    std::string m_lastKey;
    std::vector<std::string> m_openedApps;
};

} // namespace boxsim
