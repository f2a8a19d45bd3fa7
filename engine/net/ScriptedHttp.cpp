/*
 * Plays the network from memory, on the scheduler's time. send() logs the request, opens a flight
 * with a time-out timer and lets the first matching rule call answer(), which sets a delivery
 * timer. Whichever timer fires first reaches deliver(), which removes the flight, builds the reply
 * and runs the callback. The log and the flights are separate lists joined by id, so a request can
 * still finish after its log entry is cleared.
 */
#include "engine/net/ScriptedHttp.h"

#include <algorithm>
#include <fstream>

namespace engine {

void ScriptedHttp::when(std::string urlPart, Answer answer)
{
    when([urlPart = std::move(urlPart)](const HttpRequest& r) { return r.url.find(urlPart) != std::string::npos; }, std::move(answer));
}

void ScriptedHttp::when(std::function<bool(const HttpRequest&)> match, Answer answer)
{
    m_rules.push_back({ std::move(match), std::move(answer) });
}

ScriptedHttp::Sent* ScriptedHttp::find(RequestId id)
{
    auto it = std::find_if(m_sent.begin(), m_sent.end(), [&](auto& s) { return s.id == id; });
    return it == m_sent.end() ? nullptr : &*it;
}

std::vector<const ScriptedHttp::Sent*> ScriptedHttp::sentTo(const std::string& urlPart) const
{
    std::vector<const Sent*> result;
    for (auto& s : m_sent) {
        if (s.request.url.find(urlPart) != std::string::npos)
            result.push_back(&s);
    }
    return result;
}

// Walks the flights, not the log, so a flight whose entry clearLog() removed is neither listed
// here nor counted by inFlight(). The pointers lead into m_sent and hold only until the next
// send() or clearLog().
std::vector<const ScriptedHttp::Sent*> ScriptedHttp::pending() const
{
    std::vector<const Sent*> result;
    for (auto& f : m_flights) {
        auto it = std::find_if(m_sent.begin(), m_sent.end(), [&](auto& s) { return s.id == f.id; });
        if (it != m_sent.end() && !it->answered && !it->cancelled)
            result.push_back(&*it);
    }
    return result;
}

RequestId ScriptedHttp::send(HttpRequest request, Callback onDone)
{
    const RequestId id = m_nextId++;
    const int timeoutMs = request.timeoutMs.value_or(defaultTimeoutMs);
    m_sent.push_back(Sent { id, request, m_scheduler.now() });
    Flight flight { id, std::move(onDone), {}, {} };
    flight.timeout = m_scheduler.after(timeoutMs, [this, id] {
        deliver(id, Answer { Answer::Kind::refuse, 0, "timed out", 0 });
    });
    // The flight must be listed before the rules run, because answer() looks it up there.
    m_flights.push_back(std::move(flight));

    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
        if (it->match(request)) {
            answer(id, it->answer);
            break;
        }
    }
    return id;
}

void ScriptedHttp::answer(RequestId id, Answer answer)
{
    // Silence changes nothing: the time-out, and a delivery already set, stay armed.
    if (answer.kind == Answer::Kind::silence)
        return;
    auto it = std::find_if(m_flights.begin(), m_flights.end(), [&](auto& f) { return f.id == id; });
    if (it == m_flights.end())
        return;
    // A later answer replaces one still on its way. The time-out keeps running, so an answer
    // delayed by 40000 ms loses to the default 30000.
    it->delivery.cancel();
    // Even an immediate answer arrives from the loop, never inside send().
    it->delivery = m_scheduler.after(answer.delayMs, [this, id, answer] { deliver(id, answer); });
}

void ScriptedHttp::deliver(RequestId id, const Answer& answer)
{
    auto it = std::find_if(m_flights.begin(), m_flights.end(), [&](auto& f) { return f.id == id; });
    if (it == m_flights.end())
        return;
    // Taken out before the callback runs, so that cancelling or answering the same id from there
    // finds nothing and new requests may change m_flights.
    Flight flight = std::move(*it);
    m_flights.erase(it);
    flight.timeout.cancel();
    flight.delivery.cancel();

    HttpReply reply;
    Sent* sent = find(id);
    if (answer.kind == Answer::Kind::refuse) {
        reply.isError = true;
        reply.errorMessage = answer.body.empty() ? "connection refused" : answer.body;
    } else {
        reply.status = answer.status;
        // With a limit of 10, ten bytes pass and eleven set bodyTooLarge with an empty body.
        // Without a log entry no limit applies.
        const size_t limit = sent ? sent->request.maxBodyBytes : SIZE_MAX;
        // A limit of 0: the body is not wanted and is dropped.
        if (limit > 0 && answer.body.size() > limit)
            reply.bodyTooLarge = true;
        else if (limit > 0)
            reply.body = answer.body;
        if (sent && sent->request.downloadTo && answer.status >= 200 && answer.status < 300 && !reply.bodyTooLarge)
            saveDownload(*sent->request.downloadTo, reply);
    }
    // Written before the callback, whose own send() could make m_sent grow and leave this pointer
    // dangling.
    if (sent) {
        sent->answered = true;
        sent->answeredAt = m_scheduler.now();
    }
    if (flight.onDone)
        flight.onDone(reply);
}

void ScriptedHttp::saveDownload(const std::filesystem::path& target, HttpReply& reply)
{
    // As the real client: the body goes into the file only, and a file that cannot be written
    // fails the request.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << reply.body;
    reply.body.clear();
    if (out) {
        reply.file = target;
        return;
    }
    reply.isError = true;
    reply.errorMessage = "could not write " + target.string();
    reply.status = 0;
}

void ScriptedHttp::cancel(RequestId id)
{
    auto it = std::find_if(m_flights.begin(), m_flights.end(), [&](auto& f) { return f.id == id; });
    if (it == m_flights.end())
        return;
    it->timeout.cancel();
    it->delivery.cancel();
    m_flights.erase(it);
    if (Sent* sent = find(id))
        sent->cancelled = true;
}

}
