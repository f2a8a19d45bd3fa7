#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 and a port of the system's choosing, run on its own threads for
// the length of a test. It records every request and answers on these paths:
//   /echo            200 "hello"
//   /status/N        status N, body "status N"
//   /bytes/N         200, N bytes of "x" with a Content-Length
//   /chunked/N       200, N bytes of "x" sent chunked, with no length
//   /cut             200 that promises 100 bytes, sends 10 and closes the connection
//   /hold            answers only when release() is called (or the server stops)
//   /redirect?to=U   302 to U
class LoopbackServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> params;
        httplib::Headers headers;
        std::string body;
        int remotePort = 0;
    };

    LoopbackServer();
    ~LoopbackServer();

    std::string url(const std::string& pathAndQuery) const;
    int port() const { return m_port; }
    std::vector<Seen> seen() const;
    // Distinct client connections that sent requests so far.
    size_t connectionCount() const;
    // Lets every held request answer.
    void release();

private:
    void record(const httplib::Request& request);
    void addRoutes();

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::vector<Seen> m_seen;
};
