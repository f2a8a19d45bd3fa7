#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class HttpMethod { get, post };

// How much of a body that is not wanted is read before the reply is taken without the rest.
inline constexpr size_t discardedBodyBytes = 64u << 10;

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    std::string url; // full address, query included
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // a POST without a body still carries "Content-Length: 0"
    // Unset: the client's own default. Counted from send(), whatever the request waits for.
    std::optional<int> timeoutMs;
    // Whether a 3xx answer is followed (to http and https addresses only). When not, the 3xx
    // is the reply, with its status and body: a box's answer is its own, wherever it points.
    bool followRedirects = false;
    // When set, the body is saved into this file (written whole into downloadTemporary(), then
    // renamed into place).
    std::optional<std::filesystem::path> downloadTo;
    // A longer body is dropped as bodyTooLarge. 0: the body is not wanted; it is dropped as it
    // comes, and past discardedBodyBytes the reply is taken as it stands, without reading on.
    size_t maxBodyBytes = 32u << 20;
};

struct HttpReply {
    // No HTTP reply at all: refused, unreachable, timed out, cut off. Status and body are then
    // meaningless.
    bool isError = false;
    std::string errorMessage;
    int status = 0;
    std::string body;
    // The body passed maxBodyBytes: it was dropped and counts as unreadable.
    bool bodyTooLarge = false;
    // For downloads: the file the body was saved into.
    std::filesystem::path file;
};

// The pattern of the temporary files of a download into `target` while it runs, beside it:
// "." + its name + "." + six letters or digits (mkstemp's XXXXXX).
std::string downloadTemporary(const std::filesystem::path& target);
// Removes from `folder` the temporaries of downloads that ended midway long ago (a killed app):
// those nothing has written for two minutes.
void removeAbandonedDownloads(const std::filesystem::path& folder);

using RequestId = uint64_t;

// Asynchronous HTTP. Replies are delivered on the loop thread, never from inside send().
// cancel() guarantees that the request's callback never runs.
class HttpClient {
public:
    using Callback = std::function<void(const HttpReply&)>;
    virtual ~HttpClient() = default;

    virtual RequestId send(HttpRequest request, Callback onDone) = 0;
    virtual void cancel(RequestId id) = 0;
    virtual size_t inFlight() const = 0;
};

// A request in flight that its owner may cancel; cancelling twice or after the reply does nothing.
class PendingRequest {
public:
    PendingRequest() = default;
    // A request known by its id alone: it cannot tell when its reply has come.
    PendingRequest(HttpClient& client, RequestId id) : m_client(&client), m_id(id) {}
    // A request whose callback sets `inFlight` false once it has run (sendRequest below).
    PendingRequest(HttpClient& client, RequestId id, std::weak_ptr<const bool> inFlight)
        : m_client(&client)
        , m_id(id)
        , m_inFlight(std::move(inFlight))
        , m_knowsReply(true)
    {
    }
    void cancel()
    {
        if (m_client)
            m_client->cancel(m_id);
        m_client = nullptr;
    }
    bool isSet() const { return m_client != nullptr; }
    RequestId id() const { return m_id; }
    // Until it is cancelled and, when it knows its reply, until the reply has come (an owner that
    // keeps it then forgets it).
    bool isActive() const
    {
        if (!m_client || !m_knowsReply)
            return m_client != nullptr;
        auto inFlight = m_inFlight.lock();
        return inFlight && *inFlight;
    }

private:
    HttpClient* m_client = nullptr;
    RequestId m_id = 0;
    std::weak_ptr<const bool> m_inFlight;
    bool m_knowsReply = false;
};

// Sends `request` and hands back the request in flight, which knows when its reply has come.
PendingRequest sendRequest(HttpClient& client, HttpRequest request, HttpClient::Callback onDone);

// Percent-encodes a URI query value from its UTF-8 bytes; letters, digits and "-._~" pass.
std::string percentEncode(std::string_view value);

}
