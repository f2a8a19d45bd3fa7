#pragma once

#include "engine/net/Http.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace kalvo {

// The programme requests' queue: they reach the box strictly one after another, first in,
// first out, so that a guide screen asking for many channels never floods the box.
//  - The next request is sent when the reply (or failure) of the one in flight has been handed
//    to its handler; a handler may queue more requests or reset the queue.
//  - reset() forgets the waiting requests and cancels the one in flight: nothing that it
//    forgot calls its handler, and a reply of an earlier round never lands after a reset.
class ProgrammeQueue {
public:
    using Handler = std::function<void(const engine::HttpReply&)>;

    explicit ProgrammeQueue(engine::HttpClient& http) : m_http(http) {}
    // Cancels the request in flight.
    ~ProgrammeQueue();
    ProgrammeQueue(const ProgrammeQueue&) = delete;
    ProgrammeQueue& operator=(const ProgrammeQueue&) = delete;

    // Appends a request; sends it at once when the queue is idle.
    void queueRequest(engine::HttpRequest request, Handler handler);
    void reset();

    bool isIdle() const { return !m_inFlight && m_waiting.empty(); }
    // Requests queued but not yet sent.
    size_t waiting() const { return m_waiting.size(); }
    // Requests queued since the last reset (the one in flight and those done included).
    size_t queuedSinceReset() const { return m_n; }

private:
    struct Entry {
        engine::HttpRequest request;
        Handler handler;
    };
    void sendNext();
    void complete(const engine::HttpReply& reply);

    engine::HttpClient& m_http;
    std::deque<Entry> m_waiting;
    Handler m_currentHandler;
    engine::PendingRequest m_currentRequest;
    bool m_inFlight = false;
    bool m_delivering = false;
    size_t m_n = 0;
};

}
