#pragma once
// An HTTP listener for one box or the content server, on cpp-httplib. It turns each request
// into a Request, logs it, applies the listener's faults and writes the handler's Reply.
// Connections stay open for many requests. The "refuse" fault closes the listening socket
// and a later fault change opens it again on the same port.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "box-sim/Faults.h"
#include "box-sim/Request.h"
#include "box-sim/RequestLog.h"
#include "box-sim/Url.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace boxsim {

struct ListenerOptions {
    int threads = 64; // connections served at once (each open connection holds one)
    int keepAliveTimeoutSeconds = 10;
};

class Listener {
public:
    using Handler = std::function<Reply(const Request&)>;

    Listener(Endpoint address, FaultSet faults, Handler handler, RequestLog& log, ListenerOptions options);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds the address (a port of 0 gets a free port) and starts serving, unless the faults
    // refuse connections, in which case the port is only reserved by the first bind.
    bool start(std::string& error);
    void stop();

    // The address as bound: "host:port" with the real port.
    Endpoint address() const { return m_address; }
    std::string name() const { return m_address.text(); }

    FaultSet faults() const;
    // Replaces the faults; false (with a reason) when the listener cannot be reopened.
    bool setFaults(FaultSet faults, std::string& error);

    // Requests whose path begins with the prefix go to this handler, unlogged and unfaulted.
    void setControl(std::string prefix, Handler handler);

private:
    bool open(std::string& error);
    void close();
    void serve(const httplib::Request& in, httplib::Response& out);
    // Waits while the request must hang or be slow; false when the listener is closing.
    bool holdBack(const std::string& path);

    Endpoint m_address;
    const Handler m_handler;
    RequestLog& m_log;
    const ListenerOptions m_options;
    std::string m_controlPrefix;
    Handler m_control;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // faults changed or the listener is closing
    FaultSet m_faults;
    bool m_closing = false;

    std::mutex m_lifecycle; // serialises open and close
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace boxsim
