#pragma once

// A TCP server that answers each request with whatever bytes its handler writes to the
// connection, for peers no HTTP library would play: bodies that never end, answers cut by a
// reset, broken chunked encodings. It listens on `address` and a port of the system's choosing
// (or the one given), one thread per connection, for the length of a test.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawServer {
public:
    // The handler gets the connection after the request's head has been read. It should return
    // when `stopping()` is true or a write fails.
    using Handler = std::function<void(int fd, RawServer& server)>;

    RawServer(std::string address, int port, Handler handler);
    ~RawServer();

    int port() const { return m_port; }
    bool stopping() const { return m_stopping; }
    // Writes all of `bytes`; false once the peer is gone.
    static bool send(int fd, std::string_view bytes);
    // Closes the connection with a reset (RST) instead of an orderly end.
    void reset(int fd);

private:
    void accept();

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_fds;
};
