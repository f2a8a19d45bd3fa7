/*
 * Wraps the engine's HTTP client and UDP sockets so that a command line can say what went over the
 * wire and why a request failed. send() fills in the time-out and passes the request on; when the
 * reply comes, its callback condenses it into an Exchange, stores it, then tells the trace, the
 * onExchange observer and the caller, in that order. The last body is kept beside the last
 * Exchange, because last() may still have to parse it to find out whether it was cut off. The
 * Exchange methods turn those stored fields into text, plain() for people and outcome() closer to
 * the raw reply.
 */
#include "tools/cli/WatchedHttp.h"

#include "app/libs/api/jsonWalk.h"

#include "tools/cli/Utf8.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kalvo::cli {

namespace {

constexpr size_t bodyStartBytes = 120;

// The first bytes of a body, cut at a whole character and on one line.
std::string bodyStart(std::string_view body)
{
    // Each step adds as many bytes to `start` as it takes from `body`, since a "?" or a space
    // stands for one byte. The size comparison at the end relies on this to tell whether anything
    // was left over.
    std::string start;
    // The limit is checked before a character is added, so the result can pass it slightly: 119
    // ASCII bytes and then a three-byte character give 122 bytes, plus the dots.
    for (size_t at = 0; at < body.size() && start.size() < bodyStartBytes;) {
        size_t length = 1;
        const std::optional<char32_t> c = decodeUtf8(body.substr(at), length);
        if (!c)
            start += '?';
        else if (*c < 0x20 || *c == 0x7F)
            start += ' ';
        else
            start += body.substr(at, length);
        at += c ? length : 1;
    }
    if (start.size() < body.size())
        start += "...";
    return start;
}

// A JSON body that is valid as far as it goes and then ends: a reply cut off on its way.
bool stopsShort(std::string_view body)
{
    struct Reader : JsonWalk {
        bool atEnd = false;
        bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
        {
            // An error at or past the last byte means the parser ran out of input, as with {"a":1
            // and nothing after it. An error further forward is malformed JSON, which is not a
            // cut-off.
            atEnd = position >= size;
            return false;
        }
        size_t size = 0;
    } reader;
    // An empty body, or one that opens neither an array nor an object, such as an HTML page, is
    // never called cut off.
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (body[first] != '[' && body[first] != '{'))
        return false;
    reader.size = body.size();
    nlohmann::json::sax_parse(body.begin(), body.end(), &reader);
    return reader.atEnd;
}

// The "message" of a box's error object ({"status":"Error","message":"Reminder already set"}).
std::string boxMessageOf(std::string_view body)
{
    if (body.size() > 4096)
        return {};
    // With exceptions off, a body that is not JSON gives a discarded value, which fails the
    // is_object() test below. contains() has to come before the lookup, as a const json must not
    // be indexed by a key it lacks.
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_object() || !value.contains("message") || !value["message"].is_string())
        return {};
    return bodyStart(value["message"].get<std::string>());
}

bool mentions(const std::string& text, std::string_view piece)
{
    return text.find(piece) != std::string::npos;
}

// Holds the trace by reference, so the Trace must outlive every socket opened through TracedUdp.
class TracedSocket final : public engine::UdpSocket {
public:
    TracedSocket(std::unique_ptr<engine::UdpSocket> inner, Trace& trace) : m_inner(std::move(inner)), m_trace(trace) {}
    bool sendTo(const std::string& address, uint16_t port, std::string_view data) override
    {
        const bool sent = m_inner->sendTo(address, port, data);
        m_trace.line(">", "UDP to " + address + ":" + std::to_string(port) + (sent ? "" : " (not sent)") + ": " + bodyStart(data));
        return sent;
    }
    std::optional<engine::Datagram> receive() override
    {
        std::optional<engine::Datagram> datagram = m_inner->receive();
        // A receive that yields nothing leaves no line in the trace.
        if (datagram)
            m_trace.line("<", "UDP from " + datagram->fromAddress + ":" + std::to_string(datagram->fromPort) + ": " + bodyStart(datagram->data));
        return datagram;
    }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<engine::UdpSocket> m_inner;
    Trace& m_trace;
};

}

std::string Exchange::plain() const
{
    if (isError) {
        // Tested before the message texts, so that a connection lost in mid-reply is not reported
        // as a box that could not be reached.
        if (cutOff)
            return "its reply was cut off on the way";
        // Time-outs come before the connection test because a text such as "Connection timed out"
        // matches both.
        if (mentions(errorMessage, "timed out") || mentions(errorMessage, "Timeout"))
            return "it did not answer in time";
        // "onnect" without its first letter matches both "Connect" and "connect".
        if (mentions(errorMessage, "onnect") || mentions(errorMessage, "refused"))
            return "nothing answers at its address";
        return "no reply came (" + (errorMessage.empty() ? std::string("the connection failed") : errorMessage) + ")";
    }
    if (bodyTooLarge)
        return "its reply is too large to read";
    if (cutOff)
        return "its reply was cut off after " + std::to_string(bodySize) + " bytes";
    // A 2xx status reaches this point only when the caller could not use a reply that arrived
    // whole.
    if (status >= 200 && status < 300)
        return "its reply is not what a box sends";
    return "it answered HTTP " + std::to_string(status) + (boxMessage.empty() ? std::string() : ": " + boxMessage);
}

std::vector<std::string> Exchange::raw() const
{
    return { "request: " + request(), "answer:  " + outcome() };
}

void Trace::line(std::string_view arrow, std::string_view text)
{
    // Seconds and milliseconds both come from this one reading, so they belong to the same moment.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    m_sink(std::string(stamp) + " " + std::string(arrow) + " " + terminalSafe(text));
}

std::unique_ptr<engine::UdpSocket> TracedUdp::open()
{
    std::unique_ptr<engine::UdpSocket> socket = m_inner->open();
    // A failed open stays null for the caller to see; a wrapper around it would dereference null
    // on first use.
    if (!socket)
        return nullptr;
    return std::make_unique<TracedSocket>(std::move(socket), m_trace);
}

std::string Exchange::request() const
{
    return std::string(method == engine::HttpMethod::post ? "POST " : "GET ") + url;
}

std::string Exchange::outcome() const
{
    if (isError)
        return "no reply (" + (errorMessage.empty() ? std::string("the connection failed") : errorMessage) + ")";
    std::string text = "HTTP " + std::to_string(status);
    if (bodyTooLarge)
        return text + ", a body too large to read";
    // Shows the start of the body as it came, where plain() prefers the message taken out of the
    // box's error object.
    if (!bodyStart.empty())
        text += ": " + bodyStart;
    return text;
}

std::string Exchange::describe() const
{
    return request() + ": " + outcome();
}

WatchedHttp::WatchedHttp(std::unique_ptr<engine::HttpClient> inner, int timeoutMs, bool overrideAll, Trace* trace)
    : m_inner(std::move(inner))
    , m_timeoutMs(timeoutMs)
    , m_overrideAll(overrideAll)
    , m_trace(trace)
{
}

const std::optional<Exchange>& WatchedHttp::last()
{
    // The flag makes the parse happen at most once per exchange. The returned reference is to
    // storage that the next finished exchange overwrites, so copy what must last.
    if (!m_lastJudged && m_last) {
        m_last->cutOff = stopsShort(m_lastBody);
        m_lastJudged = true;
    }
    return m_last;
}

engine::RequestId WatchedHttp::send(engine::HttpRequest request, Callback onDone)
{
    if (m_overrideAll || !request.timeoutMs)
        request.timeoutMs = m_timeoutMs;
    // Method and address are copied now, because the request itself is moved away below.
    Exchange sent { .method = request.method, .url = request.url };
    if (m_trace)
        m_trace->line(">", sent.request() + (request.body.empty() ? std::string() : " (" + std::to_string(request.body.size()) + " bytes)"));
    // The callback uses `this`, so it must not run once this object is gone.
    return m_inner->send(std::move(request), [this, sent = std::move(sent), startedAt = std::chrono::steady_clock::now(), onDone = std::move(onDone)](const engine::HttpReply& reply) {
        Exchange exchange = sent;
        exchange.isError = reply.isError;
        exchange.errorMessage = reply.errorMessage;
        exchange.status = reply.status;
        exchange.bodyTooLarge = reply.bodyTooLarge;
        exchange.bodySize = reply.body.size();
        // curl says so when the connection closed before the promised body was whole.
        exchange.cutOff = reply.isError && (mentions(reply.errorMessage, "bytes remaining") || mentions(reply.errorMessage, "partial"));
        if (!reply.isError)
            exchange.bodyStart = bodyStart(reply.body);
        if (!reply.isError && !exchange.isSuccess())
            exchange.boxMessage = boxMessageOf(reply.body);
        // Kept whole (in a buffer that stays allocated) so that a reply found unreadable can
        // be told apart as cut off without reading every reply twice.
        m_lastBody.assign(reply.body);
        // Errors and non-2xx replies count as judged already; only a successful reply leaves the
        // question open for last().
        m_lastJudged = reply.isError || !exchange.isSuccess();
        // Stored before anyone is told, so that last() and lastSeen() already give this exchange
        // inside the callbacks below. `exchange` is empty from here on, hence m_last in the trace
        // line.
        m_last = std::move(exchange);
        ++m_finished;
        if (m_trace) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt).count();
            m_trace->line("<", m_last->outcome() + " (" + std::to_string(m_last->bodySize) + " bytes in " + std::to_string(ms) + " ms) for " + m_last->request());
        }
        // Going through last() settles cutOff first, so with an observer set, successful JSON
        // bodies are parsed here straight away.
        if (onExchange)
            onExchange(*last());
        // Runs last, since the caller may send again from here and a further exchange may replace
        // m_last.
        if (onDone)
            onDone(reply);
    });
}

}
