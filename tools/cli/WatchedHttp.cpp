#include "tools/cli/WatchedHttp.h"

#include "tools/cli/Utf8.h"

namespace kalvo::cli {

namespace {

constexpr size_t bodyStartBytes = 120;

// The first bytes of a body, cut at a whole character and on one line.
std::string bodyStart(std::string_view body)
{
    std::string start;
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
    if (!bodyStart.empty())
        text += ": " + bodyStart;
    return text;
}

std::string Exchange::describe() const
{
    return request() + ": " + outcome();
}

WatchedHttp::WatchedHttp(std::unique_ptr<engine::HttpClient> inner, int timeoutMs, bool overrideAll)
    : m_inner(std::move(inner))
    , m_timeoutMs(timeoutMs)
    , m_overrideAll(overrideAll)
{
}

engine::RequestId WatchedHttp::send(engine::HttpRequest request, Callback onDone)
{
    if (m_overrideAll || !request.timeoutMs)
        request.timeoutMs = m_timeoutMs;
    Exchange sent { .method = request.method, .url = request.url };
    return m_inner->send(std::move(request), [this, sent = std::move(sent), onDone = std::move(onDone)](const engine::HttpReply& reply) {
        Exchange exchange = sent;
        exchange.isError = reply.isError;
        exchange.errorMessage = reply.errorMessage;
        exchange.status = reply.status;
        exchange.bodyTooLarge = reply.bodyTooLarge;
        exchange.bodySize = reply.body.size();
        if (!reply.isError)
            exchange.bodyStart = bodyStart(reply.body);
        m_last = std::move(exchange);
        ++m_finished;
        if (onExchange)
            onExchange(*m_last);
        if (onDone)
            onDone(reply);
    });
}

}
