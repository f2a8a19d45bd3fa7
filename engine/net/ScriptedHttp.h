#pragma once

#include "engine/core/Scheduler.h"
#include "engine/net/Http.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

// An in-process HTTP transport for unit tests. Requests are logged; rules (newest first) or the
// test itself answer them at chosen virtual times. A request that nobody answers fails with a
// time-out once its time-out (default 30 s) has passed, as the real client does. Replies follow
// the real client's rules: a 2xx download is in the file and not in the body, a body beyond
// maxBodyBytes is dropped as bodyTooLarge (a body not wanted, maxBodyBytes 0, is just dropped).
class ScriptedHttp final : public HttpClient {
public:
    static constexpr int defaultTimeoutMs = 30000;

    struct Answer {
        enum class Kind { reply, refuse, silence };
        Kind kind = Kind::reply;
        int status = 200;
        std::string body;
        double delayMs = 0;
    };
    static Answer reply(int status, std::string body, double delayMs = 0) { return { Answer::Kind::reply, status, std::move(body), delayMs }; }
    static Answer ok(std::string body, double delayMs = 0) { return reply(200, std::move(body), delayMs); }
    static Answer refused(double delayMs = 0) { return { Answer::Kind::refuse, 0, {}, delayMs }; }
    static Answer silence() { return { Answer::Kind::silence, 0, {}, 0 }; }

    struct Sent {
        RequestId id = 0;
        HttpRequest request;
        double sentAt = 0;
        bool answered = false;
        bool cancelled = false;
        double answeredAt = -1;
    };

    explicit ScriptedHttp(Scheduler& scheduler) : m_scheduler(scheduler) {}

    // Answers every later request whose address contains `urlPart`.
    void when(std::string urlPart, Answer answer);
    void when(std::function<bool(const HttpRequest&)> match, Answer answer);
    void clearRules() { m_rules.clear(); }

    // Answers one waiting request (delivered after the answer's delay).
    void answer(RequestId id, Answer answer);
    // Requests sent so far, in order.
    const std::vector<Sent>& sent() const { return m_sent; }
    std::vector<const Sent*> sentTo(const std::string& urlPart) const;
    // Requests neither answered nor cancelled.
    std::vector<const Sent*> pending() const;
    void clearLog() { m_sent.clear(); }

    RequestId send(HttpRequest request, Callback onDone) override;
    void cancel(RequestId id) override;
    size_t inFlight() const override { return pending().size(); }

private:
    struct Rule {
        std::function<bool(const HttpRequest&)> match;
        Answer answer;
    };
    struct Flight {
        RequestId id;
        Callback onDone;
        TimerHandle timeout;
        TimerHandle delivery;
    };
    Sent* find(RequestId id);
    void deliver(RequestId id, const Answer& answer);
    static void saveDownload(const std::filesystem::path& target, HttpReply& reply);

    Scheduler& m_scheduler;
    std::vector<Rule> m_rules;
    std::vector<Sent> m_sent;
    std::vector<Flight> m_flights;
    RequestId m_nextId = 1;
};

}
