/*
 * Runs a loopback listener whose accept thread hands each client socket to a thread of its own in
 * serve(). The constructor starts that thread last, once the port is known, so url() works as soon
 * as the object exists. Connection threads share only atomics with the caller, while the lists of
 * sockets and threads are kept under m_mutex. The destructor ends accepting first and the
 * connections after it.
 */
#include "RawHttpServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawHttpServer::RawHttpServer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listenFd, 64);
    // The port was left at zero, so the system picks one, and reading the address back is how it
    // is learnt.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

RawHttpServer::~RawHttpServer()
{
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    // With the accept thread gone, no connection can be added while the lists are walked below.
    m_acceptThread.join();
    ::close(m_listenFd);
    std::lock_guard lock(m_mutex);
    // Shutting a socket down wakes a read blocked on it. Closing waits until the threads are
    // joined, or a descriptor number could be reused while serve() still holds it.
    for (int fd : m_connectionFds)
        ::shutdown(fd, SHUT_RDWR);
    for (auto& thread : m_connectionThreads)
        thread.join();
    for (int fd : m_connectionFds)
        ::close(fd);
}

std::string RawHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::chrono::steady_clock::time_point RawHttpServer::lastWrite() const
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_lastWriteNs.load()));
}

void RawHttpServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_connectionFds.push_back(fd);
        m_connectionThreads.emplace_back([this, fd] { serve(fd); });
    }
}

void RawHttpServer::serve(int fd)
{
    static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        // The clients here send no bodies: a request ends with its empty line.
        for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
            // Bytes past the empty line stay for the next round, so pipelined requests are
            // answered in order.
            pending.erase(0, end + 4);
            std::this_thread::sleep_for(replyDelay.load());
            // Stored before the write, so a client holding the reply cannot still read the
            // previous time.
            m_lastWriteNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                return;
        }
    }
}
