#pragma once

// One run of the Box link for one command: the engine's services it needs on the real clock
// with the real transports (no display, no pictures, none of the app's screens), the saved
// state, the `Api`, and the engine's loop, driven until the command's work is done.

#include "app/libs/api/SaveData.h"
#include "app/libs/api/api.h"
#include "app/libs/api/strings.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/Files.h"
#include "engine/platform/Network.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/WatchedHttp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class CurlHttp;
class Loop;
}

namespace kalvo::cli {

class Session {
public:
    // `saved` is the saved state the Box link works on. `box` (an address) is the box every
    // request goes to; it is not written into the saved state as the active box, which stays
    // the app's choice.
    Session(const Globals& globals, SaveData saved, const std::string& box);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The saved state the Box link works on.
    SaveData& saveData() { return m_saveData; }
    Api& api() { return *m_api; }
    WatchedHttp& http() { return *m_http; }
    const std::string& box() const { return m_box; }
    double nowMs() const;

    // Turns the loop until `done` is true, or until nothing more can happen: no request in
    // flight and no timer left (a failed request that the Box link answers with silence ends
    // the run this way), or the run was interrupted.
    void run(const std::function<bool()>& done = {});
    // Puts the requests sent so far on the wire now rather than at the loop's next turn: for a
    // reply handler that has work to do before it returns.
    void flush();
    // Asks the current run to end after its turn, for the signal `signal`; safe from a signal
    // handler.
    void interrupt(int signal);
    bool interrupted() const { return m_interruptedBy != 0; }
    // The signal that interrupted the run; 0 when none did.
    int interruptedBy() const { return m_interruptedBy; }

private:
    std::string m_box;
    engine::Console m_console;
    engine::RealClock m_clock;
    engine::Scheduler m_scheduler { m_clock };
    engine::Files m_files;
    engine::CurlHttp* m_curl = nullptr;
    std::unique_ptr<Trace> m_trace; // -v: every request and answer on standard error
    std::unique_ptr<WatchedHttp> m_http;
    std::unique_ptr<engine::UdpNetwork> m_udp;
    // The Wi-Fi check is the phone's: a computer on a cable is as good as one on Wi-Fi, and a
    // failed check would clear the app's active box.
    engine::FixedNetwork m_network { engine::NetworkState { .connected = true, .mobile = false } };
    SaveData m_saveData;
    const Strings m_strings;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<engine::Loop> m_loop;
    std::atomic<int> m_interruptedBy { 0 };
};

}
