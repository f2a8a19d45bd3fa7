/*
 * Plays a device on the SSDP port for tests: one thread hears M-SEARCH datagrams and sends
 * generated answers back to their sender. A new search replaces the current searcher and restarts
 * the count, while the index passed to the generator runs on. The destructor sets m_stopping and
 * joins the thread before it closes the socket.
 */
#include "SsdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

SsdpPeer::SsdpPeer(std::function<std::string(int)> datagram, int answers, std::chrono::microseconds spacing)
    : m_datagram(std::move(datagram))
    , m_answers(answers)
    , m_spacing(spacing)
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(1900);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("cannot bind the SSDP port");
    ip_mreq group {};
    ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    m_thread = std::thread([this] { run(); });
}

SsdpPeer::~SsdpPeer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_socket);
}

void SsdpPeer::run()
{
    sockaddr_in searcher {};
    int left = 0; // answers still to send to the last search; -1: without end
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; !m_stopping;) {
        pollfd waiting { .fd = m_socket, .events = POLLIN, .revents = 0 };
        // With answers due, poll only peeks; otherwise it waits up to 20 ms, which bounds how long
        // an idle thread takes to see m_stopping.
        if (::poll(&waiting, 1, left != 0 ? 0 : 20) > 0) {
            char buffer[2048];
            sockaddr_in from {};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got > 0 && std::string_view(buffer, static_cast<size_t>(got)).starts_with("M-SEARCH")) {
                searcher = from;
                left = m_answers == 0 ? -1 : m_answers;
                next = std::chrono::steady_clock::now();
            }
        }
        if (left == 0)
            continue;
        const std::string answer = m_datagram(i++);
        if (::sendto(m_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&searcher), sizeof searcher) > 0)
            ++m_sent;
        if (left > 0)
            --left;
        // Counts from the planned time, not from now, so one late answer doesn't shift the rest:
        // with a spacing of 1000 µs they are due at 0, 1000 and 2000 µs.
        next += m_spacing;
        std::this_thread::sleep_until(next);
    }
}
