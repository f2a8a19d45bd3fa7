/*
 * Sends requests one at a time and passes each reply to its handler before the next one leaves.
 * m_inFlight covers the wait for a reply and m_delivering the handler's run; queueRequest sends at
 * once only when neither is set.
 */
#include "app/libs/api/ProgrammeQueue.h"

namespace kalvo {

ProgrammeQueue::~ProgrammeQueue() { m_currentRequest.cancel(); }

void ProgrammeQueue::queueRequest(engine::HttpRequest request, Handler handler, Place place, DropHandler onDropped)
{
    Entry entry { std::move(request), std::move(handler), std::move(onDropped) };
    // With A in flight and B waiting, placing C and then D first gives the order A, D, C, B.
    if (place == Place::first)
        m_waiting.push_front(std::move(entry));
    else
        m_waiting.push_back(std::move(entry));
    ++m_n;
    // While a handler runs, the entry after it is sent once the handler returns, so that the
    // order stays first in, first out.
    if (!m_inFlight && !m_delivering)
        sendNext();
}

std::vector<ProgrammeQueue::DropHandler> ProgrammeQueue::reset()
{
    std::vector<DropHandler> dropped;
    if (m_inFlight && m_currentDropped)
        dropped.push_back(std::move(m_currentDropped));
    for (Entry& entry : m_waiting) {
        if (entry.onDropped)
            dropped.push_back(std::move(entry.onDropped));
    }
    // m_delivering is left alone: after a reset from inside a handler, new requests still wait for
    // that handler to return.
    m_waiting.clear();
    m_currentRequest.cancel();
    m_currentHandler = nullptr;
    m_currentDropped = nullptr;
    m_inFlight = false;
    m_n = 0;
    return dropped;
}

void ProgrammeQueue::sendNext()
{
    if (m_waiting.empty()) {
        m_n = 0;
        return;
    }
    Entry entry = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_currentHandler = std::move(entry.handler);
    m_currentDropped = std::move(entry.onDropped);
    m_inFlight = true;
    const engine::RequestId id = m_http.send(std::move(entry.request), [this](const engine::HttpReply& reply) { complete(reply); });
    m_currentRequest = engine::PendingRequest(m_http, id);
}

void ProgrammeQueue::complete(const engine::HttpReply& reply)
{
    // The handler is moved out and the state cleared first, so a handler that calls reset()
    // neither destroys itself while running nor gets its own request reported as dropped.
    Handler handler = std::move(m_currentHandler);
    m_currentHandler = nullptr;
    m_currentDropped = nullptr;
    m_currentRequest = {};
    m_inFlight = false;
    m_delivering = true;
    if (handler)
        handler(reply);
    m_delivering = false;
    if (!m_inFlight)
        sendNext();
}

}
