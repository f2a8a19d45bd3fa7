#pragma once

#include "engine/net/Http.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace kalvo {

// The programme requests' queue: they reach the box strictly one after another, first in,
// first out, so that a guide screen asking for many channels never floods the box.
//  - The next request is sent when the reply (or failure) of the one in flight has been handed
//    to its handler; a handler may queue more requests or reset the queue.
//  - A request placed `first` (one the user waits for now) goes ahead of every waiting one, the
//    newest first: an earlier one may have lost its waiter; the one in flight is never overtaken.
//  - reset() forgets the waiting requests and cancels the one in flight: nothing that it
//    forgot calls its handler, and a reply of an earlier round never lands after a reset. It
//    hands back their drop handlers, for the caller to run once its own state is settled.
class ProgrammeQueue {
public:
    using Handler = std::function<void(const engine::HttpReply&)>;
    using DropHandler = std::function<void()>;
    enum class Place { last, first };

    explicit ProgrammeQueue(engine::HttpClient& http) : m_http(http) {}
    // Cancels the request in flight.
    ~ProgrammeQueue();
    ProgrammeQueue(const ProgrammeQueue&) = delete;
    ProgrammeQueue& operator=(const ProgrammeQueue&) = delete;

    // Adds a request at its place; sends it at once when the queue is idle.
    void queueRequest(engine::HttpRequest request, Handler handler, Place place = Place::last, DropHandler onDropped = {});
    std::vector<DropHandler> reset();

    bool isIdle() const { return !m_inFlight && m_waiting.empty(); }
    // Requests queued but not yet sent.
    size_t waiting() const { return m_waiting.size(); }
    // Requests queued since the last reset (the one in flight and those done included).
    size_t queuedSinceReset() const { return m_n; }

private:
    struct Entry {
        engine::HttpRequest request;
        Handler handler;
        DropHandler onDropped;
    };
    void sendNext();
    void complete(const engine::HttpReply& reply);

    engine::HttpClient& m_http;
    std::deque<Entry> m_waiting;
    Handler m_currentHandler;
    DropHandler m_currentDropped;
    engine::PendingRequest m_currentRequest;
    bool m_inFlight = false;
    bool m_delivering = false;
    size_t m_n = 0;
};

}
