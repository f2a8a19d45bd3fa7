/*
 * Wires the Box link to a real clock, real transports and the saved state, and turns the engine's
 * loop for a command. The constructor builds from the bottom up: transports, their tracing
 * wrappers, the Api that refers to them, then the loop; the destructor starts with the Api.
 * Commands send through api() and then call run(), which delivers replies and timers until the
 * work is done.
 */
#include "tools/cli/Session.h"

#include "app/libs/api/files.h"
#include "tools/cli/Utf8.h"
#include "engine/core/Loop.h"
#include "engine/net/CurlHttp.h"
#include "engine/net/SystemUdp.h"
#include "engine/platform/UserFolders.h"

#include <cstdio>

namespace kalvo::cli {

Session::Session(const Globals& globals, SaveData saved, const std::string& box)
    : m_box(box)
    , m_files { .resourceDir = {}, .documentsDir = globals.documents, .temporaryDir = engine::defaultTemporaryDir() }
    , m_saveData(std::move(saved))
{
    // Standard output is kept free of the console's lines; with verbose on they go to standard
    // error instead.
    m_console.toStdout = false;
    if (globals.verbose) {
        m_console.sink = [](std::string_view line) {
            const std::string safe = terminalSafe(line);
            std::fprintf(stderr, "  | %.*s\n", static_cast<int>(safe.size()), safe.data());
        };
    }

    auto curl = std::make_unique<engine::CurlHttp>();
    // Ownership moves into m_http below, while flush() and the loop still need the transport
    // itself.
    m_curl = curl.get();
    if (globals.verbose) {
        m_trace = std::make_unique<Trace>([](std::string_view line) {
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(line.size()), line.data());
        });
    }
    m_http = std::make_unique<WatchedHttp>(std::move(curl), globals.timeoutMs.value_or(defaultTimeoutMs), globals.timeoutMs.has_value(), m_trace.get());
    m_udp = std::make_unique<engine::SystemUdp>();
    if (m_trace)
        m_udp = std::make_unique<TracedUdp>(std::move(m_udp), *m_trace);

    const std::string contentServer = globals.contentServer.value_or(std::string(defaultContentServer));
    // `box` is where requests go; the saved active box stays the app's choice, so no save can
    // write the command's box as the app's active one.
    m_api = std::make_unique<Api>(BoxLinkServices {
        .clock = m_clock,
        .scheduler = m_scheduler,
        .http = *m_http,
        .udp = *m_udp,
        .network = m_network,
        .showAlert = [this](const std::string& title, const std::string& message, const std::vector<std::string>&, std::function<void(int)>) {
            // Nobody is there to press a button, so the alert is just written out and its callback
            // is not called.
            m_console.write("alert: " + title + ": " + message);
        },
        .saveData = m_saveData,
        .save = [this] { files::saveTable(m_files, toJson(m_saveData), "data.js"); },
        .strings = m_strings,
        .contentServer = contentServer,
        // The app's device profile reads the test version of the apps document.
        .appsDocument = Api::appsDocumentAddress(contentServer, false),
        .activeBox = box.empty() ? m_saveData.stbActive : box,
        .console = &m_console,
    });

    m_loop = std::make_unique<engine::Loop>(m_scheduler, m_curl);
}

Session::~Session()
{
    // The Box link cancels what it started while the transports it uses are still there.
    m_api.reset();
    m_loop.reset();
}

double Session::nowMs() const
{
    return m_clock.nowMs();
}

void Session::run(const std::function<bool()>& done)
{
    // The condition is tested before each turn, so work that is already done costs none. An
    // interruption is never reset, so later runs return at once.
    while (!interrupted() && !(done && done())) {
        if (m_http->inFlight() == 0 && m_scheduler.timerCount() == 0)
            return;
        m_loop->runOnce();
    }
}

void Session::flush()
{
    m_curl->transfer();
}

void Session::interrupt(int signal)
{
    // Stored before the wake, so that the woken loop finds it set.
    m_interruptedBy = signal;
    if (m_loop)
        m_loop->wake();
}

}
