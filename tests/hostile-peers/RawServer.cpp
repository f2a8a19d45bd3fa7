/*
 * Runs a small TCP server for tests: one thread accepts connections, and each connection gets a
 * thread that reads the request head, calls the handler and then ends its sending side.
 * Descriptors stay in m_fds, guarded by m_mutex, until reset() or the destructor closes them. The
 * destructor sets m_stopping, joins the acceptor, shuts the sockets down to wake blocked threads,
 * joins those and only then closes.
 */
#include "RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

RawServer::RawServer(std::string address, int port, Handler handler)
    : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("RawServer: cannot listen on " + address);
    // With port 0 the system picks one, and the bound socket tells which.
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_acceptor = std::thread([this] { accept(); });
}

RawServer::~RawServer()
{
    m_stopping = true;
    m_acceptor.join();
    {
        // Released before the joins below, since a connection thread takes m_mutex at its end.
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : m_connections)
        thread.join();
    for (int fd : m_fds)
        ::close(fd);
    ::close(m_listener);
}

bool RawServer::send(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        // The kernel may take only part of the bytes; the rest goes round again.
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

void RawServer::reset(int fd)
{
    // Lingering for zero seconds makes close() drop unsent data and send the RST.
    const linger hard { .l_onoff = 1, .l_linger = 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    std::lock_guard lock(m_mutex);
    // Forgotten before it is closed, so the destructor won't close a number that may by then
    // belong to another socket.
    std::erase(m_fds, fd);
    ::close(fd);
}

void RawServer::accept()
{
    while (!m_stopping) {
        // The 50 ms limit lets an idle loop notice m_stopping.
        pollfd waiting { .fd = m_listener, .events = POLLIN, .revents = 0 };
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
        m_connections.emplace_back([this, fd] {
            // The request's head; its body, if any, is not looked at.
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                head.append(buffer, static_cast<size_t>(got));
            }
            m_handler(fd, *this);
            std::lock_guard lock(m_mutex);
            if (std::find(m_fds.begin(), m_fds.end(), fd) != m_fds.end())
                ::shutdown(fd, SHUT_WR);
        });
    }
}
