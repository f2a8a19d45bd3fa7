#pragma once

#include "engine/net/Http.h"

#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <string>

namespace engine {

// One request on one curl easy handle: sets the handle up from the request, collects the body
// (in memory, or into a temporary file beside the download's target) and turns curl's outcome
// into an HttpReply. CurlHttp owns the handle and the multi handle; this class never touches
// either beyond the options of its own transfer.
class CurlTransfer {
public:
    // Configures `easy` (a fresh or reset handle) for `request`; `id` is stored as its private
    // data so that the multi handle's messages can be matched to the transfer.
    CurlTransfer(RequestId id, CURL* easy, HttpRequest request, HttpClient::Callback onDone);
    // Closes and removes a temporary download file that was not renamed into place.
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    RequestId id() const { return m_id; }
    // The easy handle while the transfer runs; null once finish() has given it back.
    CURL* easy() const { return m_easy; }
    // When the request's time-out runs out, counted from its sending.
    std::chrono::steady_clock::time_point deadline() const { return m_deadline; }
    // Whether the request is a download, which waits for a free connection to its host.
    bool isDownload() const { return m_request.downloadTo.has_value(); }
    const std::string& url() const { return m_request.url; }
    // Called as the handle joins the multi handle; the time-out left runs from the sending.
    void start();
    bool isStarted() const { return m_started; }

    // Builds the reply from curl's result (a download reaches its target only here, on a 2xx)
    // and returns the easy handle, which the transfer no longer uses.
    CURL* finish(CURLcode result);
    // Hands over the reply built by finish().
    HttpReply takeReply() { return std::move(m_reply); }
    // Hands over the callback, leaving none behind.
    HttpClient::Callback takeCallback() { return std::move(m_onDone); }

private:
    long timeoutMs() const;
    void configureConnection();
    void configureReply();
    void configureRequest();
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    size_t write(const char* data, size_t size);
    bool isSuccessStatus() const;
    bool openTemporaryFile();
    void discardFile();
    void finishDownload();
    void buildReply(CURLcode result);
    void fail(std::string message);

    RequestId m_id;
    CURL* m_easy;
    HttpRequest m_request; // declared before m_deadline, which is computed from it
    HttpClient::Callback m_onDone;
    std::chrono::steady_clock::time_point m_deadline;
    curl_slist* m_headers = nullptr;
    size_t m_received = 0;
    bool m_started = false;
    bool m_tooLarge = false;
    bool m_discarded = false; // an unwanted body went on past discardedBodyBytes
    bool m_fileFailed = false;
    std::FILE* m_file = nullptr;
    std::filesystem::path m_temporaryPath;
    char m_errorText[CURL_ERROR_SIZE] = {};
    HttpReply m_reply;
};

}
