#include "engine/net/CurlHttp.h"

#include "engine/net/CurlLibrary.h"
#include "engine/net/CurlTransfer.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace engine {

namespace {

// Enough for the requests that usually run side by side; more are made and freed as needed.
constexpr size_t idleHandleLimit = 8;
// Requests in flight up to which send() puts the new one on the wire itself.
constexpr size_t sentAtOnceLimit = 16;

// The scheme, host and port of an address: downloads to one of these share its connections.
std::string hostOf(const std::string& url)
{
    CURLU* parsed = curl().url();
    std::string host;
    if (curl().url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : { CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT }) {
            char* value = nullptr;
            if (curl().url_get(parsed, part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK && value)
                host += std::string(value) + " ";
            curl().free(value);
        }
    }
    curl().url_cleanup(parsed);
    return host.empty() ? url : host;
}

}

CurlHttp::CurlHttp() = default;

void CurlHttp::startLoading()
{
    if (m_multi || m_loader.joinable() || !m_unavailable.empty())
        return;
    if (CurlLibrary::isLinked()) {
        // Loaded with the program: nothing to wait for.
        m_multi = CurlLibrary::load(&m_unavailable) ? curl().multi_init() : nullptr;
        return;
    }
    m_loadedFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    assert(m_loadedFd >= 0 && "eventfd failed");
    m_loader = std::thread([this] {
        CurlLibrary::load();
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_loadedFd, &one, sizeof one);
    });
}

bool CurlHttp::finishLoading()
{
    if (!m_loader.joinable())
        return false;
    uint64_t count = 0;
    if (::read(m_loadedFd, &count, sizeof count) != sizeof count)
        return false; // still loading
    m_loader.join();
    ::close(m_loadedFd);
    m_loadedFd = -1;
    if (!CurlLibrary::load(&m_unavailable))
        return true; // the waiting requests fail at the next deliver()
    m_multi = curl().multi_init();
    assert(m_multi && "curl_multi_init failed");
    for (Waiting& request : std::exchange(m_waiting, {}))
        begin(request.id, std::move(request.request), std::move(request.onDone));
    return true;
}

CurlHttp::~CurlHttp()
{
    if (m_loader.joinable()) {
        m_loader.join();
        ::close(m_loadedFd);
    }
    if (!m_multi)
        return;
    for (auto& [id, transfer] : m_transfers) {
        if (CURL* easy = transfer->easy()) {
            if (transfer->isStarted())
                curl().multi_remove_handle(m_multi, easy);
            curl().easy_cleanup(easy);
        }
    }
    m_transfers.clear();
    for (CURL* easy : m_idleHandles)
        curl().easy_cleanup(easy);
    curl().multi_cleanup(m_multi);
}

CURL* CurlHttp::takeHandle()
{
    if (m_idleHandles.empty())
        return curl().easy_init();
    CURL* easy = m_idleHandles.back();
    m_idleHandles.pop_back();
    return easy;
}

void CurlHttp::recycle(CURL* easy)
{
    if (m_idleHandles.size() >= idleHandleLimit) {
        curl().easy_cleanup(easy);
        return;
    }
    // Reset forgets the options, not the connections: those live in the multi handle's cache.
    curl().easy_reset(easy);
    m_idleHandles.push_back(easy);
}

RequestId CurlHttp::send(HttpRequest request, Callback onDone)
{
    const RequestId id = m_nextId++;
    startLoading();
    if (!m_multi) {
        m_waiting.push_back({ id, std::move(request), std::move(onDone) });
        return id;
    }
    begin(id, std::move(request), std::move(onDone));
    // On the wire now, not after what else this turn of the loop does (a key press's sound,
    // the frame it redraws): a connection that is open takes the request at once. curl moves
    // every transfer at each call, so a burst of many waits for the loop instead.
    if (m_transfers.size() <= sentAtOnceLimit)
        transfer();
    return id;
}

void CurlHttp::begin(RequestId id, HttpRequest request, Callback onDone)
{
    CURL* easy = takeHandle();
    assert(easy && "curl_easy_init failed");
    auto transfer = std::make_unique<CurlTransfer>(id, easy, std::move(request), std::move(onDone));
    CurlTransfer& added = *transfer;
    m_transfers.emplace(id, std::move(transfer));
    if (added.isDownload() && m_downloadsRunning[hostOf(added.url())] >= downloadsPerHost)
        m_downloadsWaiting.push_back(id);
    else
        start(added);
}

void CurlHttp::start(CurlTransfer& transfer)
{
    if (transfer.isDownload())
        ++m_downloadsRunning[hostOf(transfer.url())];
    transfer.start();
    // Adding only schedules the start; the transfer begins in the next transfer().
    curl().multi_add_handle(m_multi, transfer.easy());
}

void CurlHttp::release(CurlTransfer& transfer)
{
    if (!transfer.isDownload())
        return;
    if (!transfer.isStarted()) {
        std::erase(m_downloadsWaiting, transfer.id());
        return;
    }
    const std::string host = hostOf(transfer.url());
    auto running = m_downloadsRunning.find(host);
    if (running != m_downloadsRunning.end() && --running->second == 0)
        m_downloadsRunning.erase(running);
    for (auto it = m_downloadsWaiting.begin(); it != m_downloadsWaiting.end(); ++it) {
        CurlTransfer& next = *m_transfers.at(*it);
        if (hostOf(next.url()) != host)
            continue;
        m_downloadsWaiting.erase(it);
        start(next);
        return;
    }
}

void CurlHttp::cancel(RequestId id)
{
    std::erase_if(m_waiting, [id](const Waiting& request) { return request.id == id; });
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // A finished transfer has given its easy handle back already; its id stays in the delivery
    // queue and is skipped there.
    if (CURL* easy = it->second->easy()) {
        if (it->second->isStarted())
            curl().multi_remove_handle(m_multi, easy);
        recycle(easy);
        release(*it->second);
    }
    m_transfers.erase(it);
}

void CurlHttp::wait(std::span<pollfd> extra, int timeoutMs)
{
    if (!m_multi) {
        // The loop's first wait: from now on the first request is near (a program's first
        // frame is drawn by now). Until libcurl is there, its loading is what one waits for.
        startLoading();
        m_loadPollFds.assign(extra.begin(), extra.end());
        if (m_loader.joinable())
            m_loadPollFds.push_back({ m_loadedFd, POLLIN, 0 });
        ::poll(m_loadPollFds.data(), m_loadPollFds.size(), timeoutMs);
        std::copy_n(m_loadPollFds.begin(), extra.size(), extra.begin());
        return;
    }
    m_waitFds.resize(extra.size());
    for (size_t i = 0; i < extra.size(); ++i) {
        m_waitFds[i].fd = extra[i].fd;
        m_waitFds[i].events = static_cast<short>(((extra[i].events & POLLIN) ? CURL_WAIT_POLLIN : 0) | ((extra[i].events & POLLOUT) ? CURL_WAIT_POLLOUT : 0));
        m_waitFds[i].revents = 0;
    }
    curl().multi_poll(m_multi, m_waitFds.data(), static_cast<unsigned>(m_waitFds.size()), std::min(timeoutMs, msUntilNextDeadline()), nullptr);
    for (size_t i = 0; i < extra.size(); ++i) {
        const short got = m_waitFds[i].revents;
        extra[i].revents = static_cast<short>(((got & CURL_WAIT_POLLIN) ? POLLIN : 0) | ((got & CURL_WAIT_POLLOUT) ? POLLOUT : 0));
    }
}

void CurlHttp::transfer()
{
    if (!m_multi && !(finishLoading() && m_multi))
        return;
    int running = 0;
    curl().multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            finishTransfer(message->easy_handle, message->data.result);
    }
    expireOverdue();
}

int CurlHttp::msUntilNextDeadline() const
{
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto& [id, transfer] : m_transfers) {
        if (transfer->easy())
            next = std::min(next, transfer->deadline());
    }
    if (next == std::chrono::steady_clock::time_point::max())
        return INT_MAX;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(remaining)>(remaining, 0, INT_MAX));
}

void CurlHttp::expireOverdue()
{
    // curl times out only the transfers it has started; a download still waiting for a free
    // connection to its host would wait past its time-out.
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, transfer] : m_transfers) {
        CURL* easy = transfer->easy();
        if (!easy || transfer->deadline() > now)
            continue;
        if (transfer->isStarted())
            curl().multi_remove_handle(m_multi, easy);
        recycle(transfer->finish(CURLE_OPERATION_TIMEDOUT));
        release(*transfer);
        m_ready.push_back(id);
    }
}

void CurlHttp::finishTransfer(CURL* easy, CURLcode result)
{
    void* privateData = nullptr;
    curl().easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
    const auto id = static_cast<RequestId>(reinterpret_cast<uintptr_t>(privateData));
    auto it = m_transfers.find(id);
    curl().multi_remove_handle(m_multi, easy);
    if (it == m_transfers.end()) {
        assert(false && "a finished transfer that is not in flight");
        recycle(easy);
        return;
    }
    recycle(it->second->finish(result));
    release(*it->second);
    m_ready.push_back(id);
}

void CurlHttp::deliver()
{
    if (!m_unavailable.empty()) {
        for (Waiting& request : std::exchange(m_waiting, {})) {
            if (request.onDone)
                request.onDone({ .isError = true, .errorMessage = m_unavailable });
        }
    }
    for (size_t count = m_ready.size(); count > 0 && !m_ready.empty(); --count) {
        const RequestId id = m_ready.front();
        m_ready.pop_front();
        auto node = m_transfers.extract(id);
        if (node.empty())
            continue; // cancelled after it finished
        // The transfer is gone before its callback runs, which may send and cancel requests.
        std::unique_ptr<CurlTransfer> transfer = std::move(node.mapped());
        Callback onDone = transfer->takeCallback();
        const HttpReply reply = transfer->takeReply();
        transfer.reset();
        if (onDone)
            onDone(reply);
    }
}

}
