#pragma once

// The box search: an SSDP search (UPnP discovery over UDP multicast) for the box's
// remote-control service. One M-SEARCH goes to 239.255.255.250:1900; the answers are read one
// per 100 ms poll, without ever waiting, until the listening time is over.

#include "engine/core/Console.h"
#include "engine/core/Scheduler.h"
#include "engine/net/Udp.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kalvo {

// What a search reports: one answer report per answer, then one end report.
struct ScanReport {
    std::string ip;   // answers: the host of the answer's LOCATION address
    std::string port; // answers of findBoxes: the rest of that address, "/description.xml" removed
    std::optional<bool> newIp; // answers of Api::scanForBox: the answer added the box to the list
    bool scanFinished = false; // true only in the end report
    bool boxFound = false;     // end report: at least one answer came
    int counter = 0;           // end report: answers reported (a box that answers twice counts twice)
};

// The box's answer as found in a datagram: the LOCATION line's host and the rest after it.
struct SsdpAnswer {
    std::string host;
    std::string port;
};

class Client {
public:
    static constexpr const char* searchAddress = "239.255.255.250";
    static constexpr uint16_t searchPort = 1900;
    static constexpr double pollPeriodMs = 100;
    // The search request: six lines, each ended by CR LF, the last one empty.
    static constexpr std::string_view searchRequest = "M-SEARCH * HTTP/1.1\r\n"
                                                      "HOST: 239.255.255.250:1900\r\n"
                                                      "ST: urn:kalvo:RemoteControlServer:1\r\n"
                                                      "MAN: \"ssdp:discover\"\r\n"
                                                      "MX: 10\r\n"
                                                      "\r\n";

    struct Search {
        std::function<void(const ScanReport&)> callback;
        double time = 12000; // milliseconds of listening
    };

    // Answers of more boxes than this in one search are ignored: a real home has a few boxes,
    // and a peer that floods the search must not fill the saved list.
    static constexpr size_t maxBoxesPerSearch = 64;

    // `console`, when given, is told once per search that answers were ignored.
    Client(engine::UdpNetwork& udp, engine::Scheduler& scheduler, engine::Console* console = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts a search that listens for `time` ms (time / 100 polls, at least one). A search
    // still running is cancelled first, without its end report. A socket that cannot be opened
    // or a search that cannot be sent still ends with the end report, having found nothing.
    void findBoxes(Search search);
    // Stops the running search and closes its socket; no end report follows. Idle: nothing.
    void cancelFindBoxes();
    bool isSearching() const { return m_running; }

    // The answer in an SSDP datagram: the first "LOCATION:" (capitals) followed by an optional
    // space and an address "http://host[:port]/path.ext" whose host is letters, digits, "." and
    // "-", and is a box's: a dotted IPv4 address of four decimal numbers without leading zeros
    // (not 0.0.0.0), or a host name of at most 253 characters that no resolver reads as a number
    // (address.h). Nothing when there is none.
    static std::optional<SsdpAnswer> parseAnswer(std::string_view datagram);

private:
    void poll(int firing);
    void stop();

    engine::UdpNetwork& m_udp;
    engine::Scheduler& m_scheduler;
    engine::Console* m_console;
    std::unique_ptr<engine::UdpSocket> m_socket;
    engine::TimerHandle m_timer;
    std::function<void(const ScanReport&)> m_callback;
    bool m_running = false;
    int m_polls = 0;
    bool m_found = false;
    int m_answers = 0;
    std::set<std::string> m_hosts; // the boxes that answered this search
    int m_dropped = 0;
    uint64_t m_generation = 0;
};

}
