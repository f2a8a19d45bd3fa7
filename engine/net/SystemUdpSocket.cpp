/*
 * Wraps one system UDP descriptor. open() creates and configures it before an object exists, so a
 * constructed socket is already bound; sendTo() and receive() then translate between text
 * addresses and the system's structures. A descriptor of -1 marks the closed state, which the
 * other methods test first.
 */
#include "engine/net/SystemUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {

namespace {

// The largest payload of an IPv4 datagram.
constexpr size_t receiveBufferBytes = 65507;

// Port 0 asks the system for a free port. Binding here rather than at the first send lets
// localPort() answer, and replies arrive, from the start.
bool configure(int fd)
{
    const int ttl = SystemUdpSocket::multicastTimeToLive;
    const unsigned char loop = 1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0
        && setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0
        && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

}

std::unique_ptr<SystemUdpSocket> SystemUdpSocket::open()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // No object owns the descriptor yet, so a failure must close it here or it would leak.
    if (!configure(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SystemUdpSocket>(new SystemUdpSocket(fd));
}

SystemUdpSocket::SystemUdpSocket(int fd)
    : m_fd(fd)
    , m_buffer(receiveBufferBytes)
{
}

SystemUdpSocket::~SystemUdpSocket()
{
    close();
}

bool SystemUdpSocket::sendTo(const std::string& address, uint16_t port, std::string_view data)
{
    if (m_fd < 0)
        return false;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    // MSG_NOSIGNAL has a failure come back as a result instead of a signal. A full send buffer
    // also gives false, since the call does not wait.
    const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == static_cast<ssize_t>(data.size());
}

std::optional<Datagram> SystemUdpSocket::receive()
{
    if (m_fd < 0)
        return std::nullopt;
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Zero is not a failure: an empty datagram is valid and is returned with empty data. Negative
    // covers both nothing waiting and a system error.
    if (got < 0)
        return std::nullopt;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return Datagram { std::string(m_buffer.data(), static_cast<size_t>(got)), address, ntohs(from.sin_port) };
}

void SystemUdpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Forgetting the number matters: the system may reuse it, and a second close would then hit
    // someone else's descriptor.
    m_fd = -1;
}

uint16_t SystemUdpSocket::localPort() const
{
    if (m_fd < 0)
        return 0;
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

}
