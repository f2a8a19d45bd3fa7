/*
 * Answers UPnP searches on behalf of every box from one background thread. run() waits for a
 * datagram, a wake-up or the next due answer; receive() logs the datagram, checks it and queues
 * answers with random delays, and sendDue() sends those whose time has come. Boxes have to be
 * added before start(), which opens one sending socket for each. stop() wakes and joins the thread
 * before it closes the sockets.
 */
#include "box-sim/Ssdp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace boxsim {

namespace {

std::string lower(std::string text)
{
    // tolower() is undefined for negative values, which a plain char above 127 can be; hence the
    // cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Dropping "\r" as well lets receive() split at "\n" alone and accept both kinds of line
    // ending.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string addressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string httpDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// A stable device identity made from the box's address.
std::string uuidFor(const Endpoint& address)
{
    // XORs and multiplies byte by byte, so the same address gives the same identity in every run.
    uint64_t hash = 1469598103934665603ULL;
    for (char c : address.text())
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char text[64];
    // The low 48 bits of the hash fill exactly the 12 hex digits of the last group, padded with
    // zeros.
    std::snprintf(text, sizeof text, "6b616c76-6f00-4000-8000-%012llx",
        static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFULL));
    return text;
}

} // namespace

// The generator is seeded from the stored settings, as the parameter has been moved from. The same
// seed repeats the same series of delays.
SsdpResponder::SsdpResponder(SsdpSettings settings, RequestLog& log)
    : m_settings(std::move(settings))
    , m_log(log)
    , m_random(m_settings.seed) {}

SsdpResponder::~SsdpResponder() { stop(); }

void SsdpResponder::addBox(Endpoint httpAddress, std::function<FaultSet()> faults)
{
    m_boxes.push_back({ std::move(httpAddress), std::move(faults) });
}

// On failure the sockets opened so far stay open for stop() to close.
bool SsdpResponder::start(std::string& error)
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        error = std::string("search socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    // Lets other programs on this host that set the same option share the search port.
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_settings.port));
    // On Linux a socket bound to a loopback address would not receive datagrams sent to the
    // multicast group, so it binds to any address; receive() filters the senders.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        error = "cannot listen for searches on port " + std::to_string(m_settings.port) + ": " + std::strerror(errno) + " (--no-ssdp runs without search answers)";
        return false;
    }
    // Join on loopback only: joining elsewhere would announce the group on a real network.
    ip_mreq membership {};
    inet_pton(AF_INET, m_settings.group.c_str(), &membership.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) < 0) {
        error = "cannot join " + m_settings.group + " on loopback: " + std::strerror(errno);
        return false;
    }

    for (Responder& box : m_boxes) {
        // Each box answers from a socket bound to its own address, so the sender of an answer
        // matches the host in its LOCATION. The port stays 0 and the system picks one.
        box.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, box.httpAddress.host.c_str(), &from.sin_addr);
        if (box.socket < 0 || ::bind(box.socket, reinterpret_cast<sockaddr*>(&from), sizeof from) < 0) {
            error = "cannot answer searches from " + box.httpAddress.host + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) < 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Set before the thread exists, because run() tests it on entry and would otherwise return at
    // once.
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SsdpResponder::stop()
{
    // The exchange lets only one call wake and join the thread, so stop() may be called again, as
    // the destructor does.
    if (m_running.exchange(false)) {
        const char byte = 0;
        // With nothing queued, poll() waits without a timeout; this byte is what makes it return
        // and see m_running cleared.
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    // Runs even if the thread never started, to clean up after a failed start(). Setting -1 keeps
    // a second call from closing a number that has since been reused.
    for (int* fd : { &m_socket, &m_wake[0], &m_wake[1] }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    for (Responder& box : m_boxes) {
        if (box.socket >= 0)
            ::close(box.socket);
        box.socket = -1;
    }
}

// The queue and the random generator are used on this thread alone, by run(), receive() and
// sendDue(), and so need no lock.
void SsdpResponder::run()
{
    while (m_running) {
        int timeout = -1;
        if (!m_pending.empty()) {
            const auto next = std::min_element(m_pending.begin(), m_pending.end(),
                [](const Pending& a, const Pending& b) { return a.due < b.due; })
                                  ->due;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            // The cast to milliseconds cuts off the fraction. An answer due in 2.7 ms gives 2 + 1
            // = 3, so poll() wakes after it is due rather than spinning just before; an overdue
            // one gives 0.
            timeout = static_cast<int>(std::max<long long>(0, wait.count() + 1));
        }
        pollfd fds[2] = { { m_socket, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            receive();
        sendDue();
    }
}

void SsdpResponder::receive()
{
    char buffer[4096];
    sockaddr_in from {};
    socklen_t fromSize = sizeof from;
    // poll() can report a datagram that the kernel then discards, and MSG_DONTWAIT keeps the
    // thread from blocking on it. Anything beyond 4096 bytes is cut off.
    const ssize_t size = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (size <= 0)
        return;
    const std::string text(buffer, static_cast<size_t>(size));

    Request request;
    request.listener = "ssdp";
    request.client = addressText(from);
    request.body = text;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(trim(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    if (!lines.empty()) {
        const auto words = splitText(lines[0], ' ');
        if (!words.empty())
            request.method = words[0];
        if (words.size() > 1)
            request.path = request.rawPath = words[1];
    }
    std::string target, man, mx;
    for (size_t i = 1; i < lines.size(); ++i) {
        // Splits at the first colon only, so MAN: "ssdp:discover" keeps the colon in its value.
        const auto colon = lines[i].find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = trim(std::string_view(lines[i]).substr(0, colon));
        const std::string value = trim(std::string_view(lines[i]).substr(colon + 1));
        request.headers.emplace_back(name, value);
        // Header names match in any case here, while the log keeps the sender's spelling.
        const std::string key = lower(name);
        if (key == "st")
            target = value;
        else if (key == "man")
            man = value;
        else if (key == "mx")
            mx = value;
    }
    // Logged before the checks, so searches that get no answer appear as well.
    m_log.write(request);

    // Only a well-formed search for the box's service is answered, as a real stack does.
    if (lines.empty() || lines[0] != "M-SEARCH * HTTP/1.1")
        return;
    // The quotes are part of the MAN value, and a value without them does not match.
    if (target != searchTarget || man != "\"ssdp:discover\"")
        return;
    const auto seconds = parseInteger(mx);
    if (!seconds || *seconds < 0)
        return;

    // Searches come from this host; a socket without an address shows up as 0.0.0.0.
    if (from.sin_addr.s_addr == htonl(INADDR_ANY))
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if ((ntohl(from.sin_addr.s_addr) >> 24) != 127)
        return;

    // The answers spread over the MX seconds, capped at 120 and scaled: MX 3 with a scale of 0.5
    // gives 0 to 1500 ms.
    const double window = static_cast<double>(std::min<long long>(*seconds, 120)) * 1000.0 * m_settings.mxScale;
    std::uniform_real_distribution<double> delay(0.0, std::max(0.0, window));
    const auto now = std::chrono::steady_clock::now();
    // A flood of searches must not grow the queue without bound.
    if (m_pending.size() > 10'000)
        return;
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        // Read once per search: a count of 0 keeps the box silent and 2 sends two answers, each
        // with its own delay. Queued answers keep the header style they were queued with.
        const FaultSet faults = m_boxes[i].faults();
        for (int n = 0; n < faults.searchAnswers; ++n) {
            const auto due = now + std::chrono::microseconds(static_cast<long long>(delay(m_random) * 1000.0));
            m_pending.push_back({ due, i, from, faults.titleCaseLocation });
        }
    }
}

void SsdpResponder::sendDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Send in order of due time, so that answers leave in the order their delays give.
    std::sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // Counts the due entries at the front of the sorted queue. With answers due at 5, 9 and 20 and
    // now at 10, two are sent and one stays.
    size_t sent = 0;
    for (; sent < m_pending.size() && m_pending[sent].due <= now; ++sent) {
        const Pending& pending = m_pending[sent];
        const Responder& box = m_boxes[pending.box];
        // Built when sent rather than when queued, so DATE gives the time of sending.
        const std::string text = answer(box, pending.titleCase);
        ::sendto(box.socket, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&pending.to),
            sizeof pending.to);
    }
    // Erased only after the loop, which holds references into the vector.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(sent));
}

// titleCase changes the spelling of four header names but no values, to test whether a client
// matches names regardless of case. The blank line at the end closes the header block.
std::string SsdpResponder::answer(const Responder& box, bool titleCase) const
{
    const std::string location = "http://" + box.httpAddress.text() + "/description.xml";
    const std::string uuid = uuidFor(box.httpAddress);
    std::string text = "HTTP/1.1 200 OK\r\n";
    text += std::string(titleCase ? "Cache-Control" : "CACHE-CONTROL") + ": max-age=1800\r\n";
    text += std::string(titleCase ? "Date" : "DATE") + ": " + httpDate() + "\r\n";
    text += "EXT:\r\n";
    text += std::string(titleCase ? "Location" : "LOCATION") + ": " + location + "\r\n";
    text += std::string(titleCase ? "Server" : "SERVER") + ": Linux/6.1 UPnP/1.0 KalvoPlayer/1.0\r\n";
    text += std::string("ST: ") + searchTarget + "\r\n";
    text += "USN: uuid:" + uuid + "::" + searchTarget + "\r\n";
    text += "\r\n";
    return text;
}

} // namespace boxsim
