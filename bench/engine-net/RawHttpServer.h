#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The smallest keep-alive HTTP server for measuring a client: 127.0.0.1 on a system-chosen
// port, a thread per connection, every request answered "200 ok" after `replyDelay`. The moment
// just before each reply is written is kept, on the steady clock, for latency figures.
class RawHttpServer {
public:
    RawHttpServer();
    ~RawHttpServer();

    std::string url(const std::string& path) const;
    // The steady-clock time at which the latest reply was written.
    std::chrono::steady_clock::time_point lastWrite() const;
    size_t connectionCount() const { return m_connections; }

    std::atomic<std::chrono::microseconds> replyDelay { std::chrono::microseconds(0) };

private:
    void acceptLoop();
    void serve(int fd);

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<int64_t> m_lastWriteNs { 0 };
    std::atomic<size_t> m_connections { 0 };
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_connectionThreads;
    std::vector<int> m_connectionFds;
};
