#pragma once

// The HTTP client as kalvo-cli hands it to the engine: the real one, with two additions that
// the Box link does not need and a command line does. Every request gets a time-out (the
// Box link sets one only on the probe), and every finished exchange is described, so that a
// failure can be told in words that name the request, also where the Box link, as the app
// does, answers a failure with silence.

#include "engine/net/Http.h"
#include "engine/net/Udp.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    bool cutOff = false;       // the body ended before its end: the connection closed, or the JSON stops short
    std::string boxMessage;    // the "message" of the box's error object, when it sent one

    bool isSuccess() const { return !isError && status >= 200 && status < 300; }
    // "GET http://127.0.0.2/Main/State/get"
    std::string request() const;
    // What came back: "no reply (Couldn't connect to server)", "HTTP 404: Unknown channel".
    std::string outcome() const;
    // Both: "GET http://... : HTTP 404: Unknown channel".
    std::string describe() const;
    // What went wrong, said plainly, for a failed exchange: "nothing answers at its address",
    // "its reply was cut off after 6123 bytes", "it answered HTTP 404: Unknown channel".
    std::string plain() const;
    // The request and the raw answer, as lines to show under the plain sentence.
    std::vector<std::string> raw() const;
};

// Lines of what goes over the wire, each with the time of day and what the request took.
class Trace {
public:
    explicit Trace(std::function<void(std::string_view line)> sink) : m_sink(std::move(sink)) {}
    void line(std::string_view arrow, std::string_view text);

private:
    std::function<void(std::string_view)> m_sink;
};

// The system's UDP sockets, with every datagram sent and received told to a trace.
class TracedUdp final : public engine::UdpNetwork {
public:
    TracedUdp(std::unique_ptr<engine::UdpNetwork> inner, Trace& trace) : m_inner(std::move(inner)), m_trace(trace) {}
    std::unique_ptr<engine::UdpSocket> open() override;

private:
    std::unique_ptr<engine::UdpNetwork> m_inner;
    Trace& m_trace;
};

class WatchedHttp final : public engine::HttpClient {
public:
    // `timeoutMs` goes to requests without a time-out of their own, or, when `overrideAll`,
    // to every request.
    // `trace`, when set, is told of every request and answer.
    WatchedHttp(std::unique_ptr<engine::HttpClient> inner, int timeoutMs, bool overrideAll, Trace* trace = nullptr);

    engine::RequestId send(engine::HttpRequest request, Callback onDone) override;
    void cancel(engine::RequestId id) override { m_inner->cancel(id); }
    size_t inFlight() const override { return m_inner->inFlight(); }

    // The exchange that finished last; its callback may be running right now. Whether a reply
    // that looks whole stops short is judged only when a caller found it unreadable.
    const std::optional<Exchange>& last();
    // The same, unjudged: for the reply that was read well.
    const std::optional<Exchange>& lastSeen() const { return m_last; }
    size_t finishedCount() const { return m_finished; }
    // Told of every finished exchange just before its callback runs.
    std::function<void(const Exchange&)> onExchange;

private:
    std::unique_ptr<engine::HttpClient> m_inner;
    int m_timeoutMs;
    bool m_overrideAll;
    Trace* m_trace;
    std::optional<Exchange> m_last;
    std::string m_lastBody;
    bool m_lastJudged = true;
    size_t m_finished = 0;
};

}
