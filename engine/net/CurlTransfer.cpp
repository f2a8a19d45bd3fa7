#include "engine/net/CurlTransfer.h"

#include "engine/net/CurlHttp.h"
#include "engine/net/CurlLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace engine {

namespace {

constexpr long maxRedirects = 5;

bool isUnspecified(const sockaddr& address)
{
    if (address.sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
    if (address.sa_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return false;
}

std::string headerLine(const std::string& name, const std::string& value)
{
    // curl drops a header given as "Name:"; "Name;" is its way to send one with no value.
    return value.empty() ? name + ";" : name + ": " + value;
}

}

CurlTransfer::CurlTransfer(RequestId id, CURL* easy, HttpRequest request, HttpClient::Callback onDone)
    : m_id(id)
    , m_easy(easy)
    , m_request(std::move(request))
    , m_onDone(std::move(onDone))
    , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs()))
{
    configureConnection();
    configureReply();
    configureRequest();
}

long CurlTransfer::timeoutMs() const
{
    // curl reads 0 as "no time-out"; the shortest one it can have is 1 ms.
    return std::max(1L, static_cast<long>(m_request.timeoutMs.value_or(CurlHttp::defaultTimeoutMs)));
}

void CurlTransfer::start()
{
    // curl counts its time-out from the start of the transfer; what is left is counted from
    // the sending, so that time spent waiting for a connection is not given twice.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
    curl().easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left)));
    m_started = true;
}

void CurlTransfer::configureConnection()
{
    curl().easy_setopt(m_easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(m_id)));
    curl().easy_setopt(m_easy, CURLOPT_URL, m_request.url.c_str());
    curl().easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, timeoutMs());
    // Addresses may come from documents: only web addresses are fetched, also after a redirect.
    curl().easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (m_request.followRedirects) {
        curl().easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl().easy_setopt(m_easy, CURLOPT_MAXREDIRS, maxRedirects);
    }
    // The box is on the local network, where a proxy from the environment cannot reach it.
    curl().easy_setopt(m_easy, CURLOPT_PROXY, "");
    curl().easy_setopt(m_easy, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::openSocket);
    curl().easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
}

void CurlTransfer::configureReply()
{
    curl().easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl().easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // Refuses at once a reply whose announced length is beyond the bound.
    const auto bound = std::min<uintmax_t>(m_request.maxBodyBytes, std::numeric_limits<curl_off_t>::max());
    if (bound > 0)
        curl().easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bound));
}

void CurlTransfer::configureRequest()
{
    for (auto& [name, value] : m_request.headers)
        m_headers = curl().slist_append(m_headers, headerLine(name, value).c_str());
    // Small boxes answer "100 Continue" slowly or never; the body is sent at once.
    m_headers = curl().slist_append(m_headers, "Expect:");
    curl().easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    if (m_request.method != HttpMethod::post)
        return;
    // Setting the fields, even empty ones, makes curl send "Content-Length: 0" for no body.
    curl().easy_setopt(m_easy, CURLOPT_POST, 1L);
    curl().easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
    curl().easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_request.body.c_str());
}

CurlTransfer::~CurlTransfer()
{
    discardFile();
    curl().slist_free_all(m_headers);
}

curl_socket_t CurlTransfer::openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    // "000.000.000.000" stands for no box; the system would take it for this very machine and
    // reach whatever listens here.
    if (isUnspecified(address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

size_t CurlTransfer::onWrite(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransfer*>(self)->write(data, size * count);
}

size_t CurlTransfer::write(const char* data, size_t size)
{
    // Returning less than `size` makes curl abort the transfer.
    if (m_request.maxBodyBytes == 0) {
        m_received += size;
        m_discarded = m_received > discardedBodyBytes;
        return m_discarded ? 0 : size;
    }
    if (size > m_request.maxBodyBytes - m_received) {
        m_tooLarge = true;
        return 0;
    }
    if (m_received == 0 && !m_request.downloadTo) {
        // Room for the whole body at once, when its length is announced.
        curl_off_t length = -1;
        if (curl().easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            m_reply.body.reserve(static_cast<size_t>(std::min<uintmax_t>(static_cast<uintmax_t>(length), m_request.maxBodyBytes)));
    }
    m_received += size;
    if (!m_request.downloadTo || !isSuccessStatus()) {
        m_reply.body.append(data, size);
        return size;
    }
    if (!m_file && !openTemporaryFile()) {
        m_fileFailed = true;
        return 0;
    }
    if (std::fwrite(data, 1, size, m_file) != size) {
        m_fileFailed = true;
        return 0;
    }
    return size;
}

bool CurlTransfer::isSuccessStatus() const
{
    long status = 0;
    curl().easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

bool CurlTransfer::openTemporaryFile()
{
    // Beside the target, so that the final rename stays on one file system and is atomic.
    const auto& target = *m_request.downloadTo;
    std::string pattern = downloadTemporary(target);
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    m_temporaryPath = pattern;
    m_file = fdopen(fd, "wb");
    if (!m_file)
        ::close(fd);
    return m_file != nullptr;
}

void CurlTransfer::discardFile()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    if (m_temporaryPath.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_temporaryPath, ignored);
    m_temporaryPath.clear();
}

void CurlTransfer::fail(std::string message)
{
    discardFile();
    m_reply.isError = true;
    m_reply.errorMessage = std::move(message);
    m_reply.status = 0;
    m_reply.body.clear();
}

CURL* CurlTransfer::finish(CURLcode result)
{
    buildReply(result);
    return std::exchange(m_easy, nullptr);
}

void CurlTransfer::buildReply(CURLcode result)
{
    long status = 0;
    curl().easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_reply.status = static_cast<int>(status);

    if (m_tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        discardFile();
        m_reply.bodyTooLarge = true;
        m_reply.body.clear();
        return;
    }
    if (m_discarded && result == CURLE_WRITE_ERROR)
        return;
    if (m_fileFailed)
        return fail("could not write " + m_request.downloadTo->string());
    if (result != CURLE_OK)
        return fail(m_errorText[0] ? m_errorText : curl().easy_strerror(result));
    if (m_request.downloadTo && isSuccessStatus())
        finishDownload();
}

void CurlTransfer::finishDownload()
{
    // An empty body still makes an (empty) file.
    if (!m_file && !openTemporaryFile())
        return fail("could not write " + m_request.downloadTo->string());
    const bool flushed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!flushed)
        return fail("could not write " + m_request.downloadTo->string());
    std::error_code error;
    std::filesystem::rename(m_temporaryPath, *m_request.downloadTo, error);
    if (error)
        return fail("could not write " + m_request.downloadTo->string() + ": " + error.message());
    m_temporaryPath.clear();
    m_reply.file = *m_request.downloadTo;
}

}
