#pragma once
// Answers to the SSDP search for the box's remote-control service. One socket listens on the
// multicast group (joined on the loopback interface only); each emulated box answers a search
// by unicast to the searcher, from its own address, after a random delay within the search's
// MX seconds (scaled by mxScale), unless its faults say otherwise. Searchers outside the
// loopback network are never answered.

#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "box-sim/Faults.h"
#include "box-sim/RequestLog.h"
#include "box-sim/Url.h"

namespace boxsim {

inline constexpr const char* searchTarget = "urn:kalvo:RemoteControlServer:1";

struct SsdpSettings {
    std::string group = "239.255.255.250";
    int port = 1900;
    double mxScale = 1.0;
    uint64_t seed = 1;
};

class SsdpResponder {
public:
    SsdpResponder(SsdpSettings settings, RequestLog& log);
    ~SsdpResponder();
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;

    // A box that answers: its HTTP address (named in LOCATION) and its current faults.
    void addBox(Endpoint httpAddress, std::function<FaultSet()> faults);

    bool start(std::string& error);
    void stop();

private:
    struct Responder {
        Endpoint httpAddress;
        std::function<FaultSet()> faults;
        int socket = -1;
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        size_t box;
        sockaddr_in to;
        bool titleCase;
    };

    void run();
    void receive();
    void sendDue();
    std::string answer(const Responder& box, bool titleCase) const;

    SsdpSettings m_settings;
    RequestLog& m_log;
    std::vector<Responder> m_boxes;
    std::vector<Pending> m_pending;
    std::mt19937_64 m_random;
    int m_socket = -1;
    int m_wake[2] = { -1, -1 };
    std::atomic<bool> m_running { false };
    std::thread m_thread;
};

} // namespace boxsim
