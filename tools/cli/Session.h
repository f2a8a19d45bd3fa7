#pragma once

// One run of the Box link for one command: the engine on the real clock with the real
// transports, the app context, the `Api`, and the engine's loop, driven until the command's
// work is done.

#include "app/AppContext.h"
#include "app/libs/api/api.h"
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

    engine::Engine& engine() { return *m_engine; }
    AppContext& context() { return *m_context; }
    Api& api() { return *m_context->api; }
    WatchedHttp& http() { return *m_http; }
    const std::string& box() const { return m_box; }
    double nowMs() const;

    // Turns the loop until `done` is true, or until nothing more can happen: no request in
    // flight and no timer left (a failed request that the Box link answers with silence ends
    // the run this way), or the run was interrupted.
    void run(const std::function<bool()>& done = {});
    // Asks the current run to end after its turn; safe from a signal handler.
    void interrupt();
    bool interrupted() const { return m_interrupted; }

private:
    std::string m_box;
    WatchedHttp* m_http = nullptr;
    engine::CurlHttp* m_curl = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<engine::Loop> m_loop;
    std::atomic<bool> m_interrupted { false };
};

}
