#pragma once

// The HTTP client as kalvo-cli hands it to the engine: the real one, with two additions that
// the Box link does not need and a command line does. Every request gets a time-out (the
// Box link sets one only on the probe), and every finished exchange is described, so that a
// failure can be told in words that name the request, also where the Box link, as the app
// does, answers a failure with silence.

#include "engine/net/Http.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kalvo::cli {

// What came of one request, in short.
struct Exchange {
    engine::HttpMethod method = engine::HttpMethod::get;
    std::string url;
    bool isError = false;      // no HTTP reply at all
    std::string errorMessage;  // why, when isError
    int status = 0;
    bool bodyTooLarge = false;
    std::string bodyStart;     // the first bytes of the body, for messages
    size_t bodySize = 0;

    bool isSuccess() const { return !isError && status >= 200 && status < 300; }
    // "GET http://127.0.0.2/Main/State/get"
    std::string request() const;
    // What came back: "no reply (Couldn't connect to server)", "HTTP 404: Unknown channel".
    std::string outcome() const;
    // Both: "GET http://... : HTTP 404: Unknown channel".
    std::string describe() const;
};

class WatchedHttp final : public engine::HttpClient {
public:
    // `timeoutMs` goes to requests without a time-out of their own, or, when `overrideAll`,
    // to every request.
    WatchedHttp(std::unique_ptr<engine::HttpClient> inner, int timeoutMs, bool overrideAll);

    engine::RequestId send(engine::HttpRequest request, Callback onDone) override;
    void cancel(engine::RequestId id) override { m_inner->cancel(id); }
    size_t inFlight() const override { return m_inner->inFlight(); }

    // The exchange that finished last; its callback may be running right now.
    const std::optional<Exchange>& last() const { return m_last; }
    size_t finishedCount() const { return m_finished; }
    // Told of every finished exchange just before its callback runs.
    std::function<void(const Exchange&)> onExchange;

private:
    std::unique_ptr<engine::HttpClient> m_inner;
    int m_timeoutMs;
    bool m_overrideAll;
    std::optional<Exchange> m_last;
    size_t m_finished = 0;
};

}
