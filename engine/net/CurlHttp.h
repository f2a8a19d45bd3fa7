#pragma once

#include "engine/net/Http.h"

#include <curl/curl.h>
#include <deque>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class CurlTransfer;

// The real HTTP client, on libcurl's multi interface, driven by the loop thread (engine/core/Loop.h).
//  - send() hands the request to curl, which puts it on the wire at once when it can (an idle
//    connection to the host is open) and moves it on in the loop's transfer(); no callback
//    runs until the loop calls deliver(). Requests run side by side,
//    each on a connection of its own when no open one is idle (so none waits behind another);
//    idle connections are kept open and reused. Only downloads into a file (pictures) share
//    at most downloadsPerHost connections to one host, the rest waiting for a free one.
//  - A request without a time-out gets defaultTimeoutMs for the whole exchange, counted from
//    send() (a waiting download included). Refused, unreachable, timed out or cut off: the
//    reply is an isError one.
//  - A 3xx is the reply unless the request asks to follow redirects.
//  - A body beyond maxBodyBytes aborts the transfer: bodyTooLarge, empty body, not isError.
//  - downloadTo: the body goes into a temporary file in the target's folder, renamed onto the
//    target only when the reply is a 2xx and complete; otherwise nothing is left behind and
//    the reply's body holds what the server said.
//  - libcurl is loaded when the loop first waits or the first request is sent, whichever
//    comes first (engine/net/CurlLibrary.h), on a thread of its own, so that the loop goes on
//    meanwhile; requests sent until it is there wait for it (a few milliseconds, not counted in
//    their time-outs). Where it cannot be loaded, every request fails as an isError reply that
//    says why.
//  - Only http and https addresses are fetched (also through redirects); no proxy is used.
//  - cancel() guarantees the callback never runs, also for a request that has finished but
//    whose reply waits for delivery, and when called from another request's callback.
// Every function belongs to the loop thread.
class CurlHttp final : public HttpClient {
public:
    static constexpr int defaultTimeoutMs = 30000;
    // As browsers do for the pictures of a page.
    static constexpr size_t downloadsPerHost = 6;

    CurlHttp();
    // Cancels everything in flight: no callback runs afterwards.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    // Queues the request and returns its id; the callback runs later, on the loop thread.
    RequestId send(HttpRequest request, Callback onDone) override;
    // Drops the request; its callback never runs. Unknown or finished ids are ignored.
    void cancel(RequestId id) override;
    // Requests whose callback has yet to run (running or waiting for delivery).
    size_t inFlight() const override { return m_transfers.size() + m_waiting.size(); }

    // Loop side.
    // Waits until a transfer's socket is ready, curl's own timer is due, one of `extra` is
    // ready (its revents are filled in), for at most `timeoutMs`.
    void wait(std::span<pollfd> extra, int timeoutMs);
    // Moves every transfer on without waiting; finished ones join the delivery queue.
    void transfer();
    // Runs the callbacks of the replies waiting for delivery, in order of completion. A
    // request finishing meanwhile waits for the next call.
    void deliver();
    // Replies waiting for deliver().
    size_t readyCount() const { return m_ready.size() + (m_unavailable.empty() ? 0 : m_waiting.size()); }

private:
    struct Waiting {
        RequestId id;
        HttpRequest request;
        Callback onDone;
    };

    // Starts loading libcurl, unless it is loaded, loading or refused.
    void startLoading();
    // Once the loader is done: makes the multi handle and starts the waiting requests, or
    // leaves them to fail when libcurl could not be loaded. False while it is still loading
    // (or was never asked to).
    bool finishLoading();
    // Hands the request to curl (or to the queue of downloads waiting for a connection).
    void begin(RequestId id, HttpRequest request, Callback onDone);
    CURL* takeHandle();
    void recycle(CURL* easy);
    void start(CurlTransfer& transfer);
    // A download that ends gives its connection to the next one waiting for the same host.
    void release(CurlTransfer& transfer);
    void finishTransfer(CURL* easy, CURLcode result);
    void expireOverdue();
    int msUntilNextDeadline() const;

    CURLM* m_multi = nullptr; // made once libcurl is loaded
    std::thread m_loader;
    int m_loadedFd = -1;              // readable once the loader is done
    std::vector<pollfd> m_loadPollFds;
    std::vector<Waiting> m_waiting;   // sent before libcurl was there
    std::string m_unavailable;        // why libcurl cannot be loaded
    RequestId m_nextId = 1;
    std::unordered_map<RequestId, std::unique_ptr<CurlTransfer>> m_transfers;
    std::deque<RequestId> m_ready;
    std::vector<CURL*> m_idleHandles;
    // Downloads on the wire per host, and those waiting for one of its connections, in order.
    std::unordered_map<std::string, size_t> m_downloadsRunning;
    std::deque<RequestId> m_downloadsWaiting;
    std::vector<curl_waitfd> m_waitFds;
};

}
