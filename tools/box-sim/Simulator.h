#pragma once
// The whole emulator: the boxes with their listeners, the content server, the search answers
// and the request log, and the control interface that changes faults and state while it runs.
//
// Control interface (HTTP, on the content server, never logged and never faulted):
//   GET /_sim/fault?box=ADDR&fault=FAULTS  set a box's faults ("none" clears); box=content
//                                          for the content server, box=all for every box;
//                                          without fault=, tells the current faults
//   GET /_sim/state[?box=ADDR]             JSON of the boxes: standby, volume, muted, lastKey,
//                                          openedApps, reminders, timers, faults
//   GET /_sim/set?box=ADDR&standby=1&volume=40&muted=0   change a box's state
//   GET /_sim/reset[?box=ADDR]             a box (or every box) back to its start state and faults
// POST works as well as GET. Answers are JSON; errors have status 400 or 404.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "box-sim/Box.h"
#include "box-sim/ContentServer.h"
#include "box-sim/Faults.h"
#include "box-sim/Guide.h"
#include "box-sim/Listener.h"
#include "box-sim/Operator.h"
#include "box-sim/RequestLog.h"
#include "box-sim/Ssdp.h"

namespace boxsim {

struct BoxConfig {
    Endpoint address;
    FaultSet faults;
    BoxSettings settings;
};

struct SimulatorConfig {
    std::vector<BoxConfig> boxes;
    std::optional<Endpoint> content;
    FaultSet contentFaults;
    GuideSettings guide;
    PromoSettings promo;
    std::optional<std::vector<std::string>> boxApps;
    std::string assets;
    std::string logPath;
    bool ssdp = true;
    SsdpSettings ssdpSettings;
    ListenerOptions listener;
};

// Parses "HOST:PORT[,fault=FAULTS][,standby=0|1][,volume=N][,muted=0|1]" into a box config;
// without stateAllowed (the content server), only faults may follow the address.
std::optional<BoxConfig> parseBoxSpec(const std::string& text, const BoxSettings& defaults, std::string& error,
    bool stateAllowed = true);

class Simulator {
public:
    explicit Simulator(SimulatorConfig config);
    ~Simulator();

    // Opens the log, binds every listener and starts the search answers; false with a reason.
    bool start(std::string& error);
    void stop();

    // What the emulator listens on, one line each: "box H:P", "content H:P", "ssdp G:P".
    std::vector<std::string> listening() const;

private:
    struct BoxSlot {
        BoxConfig config;
        std::unique_ptr<Box> box;
        std::unique_ptr<Listener> listener;
    };

    Reply control(const Request& request);
    Reply controlFault(const Request& request);
    Reply controlState(const Request& request);
    Reply controlSet(const Request& request);
    Reply controlReset(const Request& request);
    // The boxes a control request names (every box for "all" or, when allowed, no name).
    std::vector<BoxSlot*> selectBoxes(const Request& request, bool allWhenAbsent, std::string& error);

    SimulatorConfig m_config;
    RequestLog m_log;
    std::unique_ptr<Guide> m_guide;
    std::unique_ptr<OperatorData> m_operator;
    std::unique_ptr<ContentServer> m_contentServer;
    std::atomic<ContentServer*> m_contentReady { nullptr };
    std::unique_ptr<Listener> m_contentListener;
    std::vector<BoxSlot> m_boxes;
    std::unique_ptr<SsdpResponder> m_ssdp;
};

} // namespace boxsim
