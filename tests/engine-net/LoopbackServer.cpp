/*
 * Answers HTTP requests on loopback from a pool of server threads while the test thread looks on.
 * Construction registers the routes and options, binds, starts the listening thread and waits
 * until it runs; destruction frees held requests, stops the server and joins the thread. Handlers
 * log a request first and then reply. The log and the release flag are shared between handlers and
 * the test, so both are touched only under m_mutex.
 */
#include "LoopbackServer.h"

#include <chrono>

LoopbackServer::LoopbackServer()
{
    addRoutes();
    // Short keep-alive waits, so that stopping never lingers on an idle connection.
    m_server.set_keep_alive_max_count(100000);
    // Each open connection holds a thread; tests hold more requests than the default pool has.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_server.set_keep_alive_timeout(1);
    // Headers and body leave in separate writes; with Nagle's rule each reply would wait for the
    // client's delayed acknowledgement (about 40 ms).
    m_server.set_tcp_nodelay(true);
    // Binding happens before the listening thread exists, so m_port is set without a lock and
    // url() is usable as soon as the constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // Must come before the join: a handler still waiting in /hold would otherwise keep its pool
    // thread busy, and the shutdown with it, for up to ten seconds.
    release();
    m_server.stop();
    m_thread.join();
}

std::string LoopbackServer::url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
}

std::vector<LoopbackServer::Seen> LoopbackServer::seen() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

size_t LoopbackServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    // Requests sent over one kept-alive connection share a remote port, so three of them on one
    // connection count once.
    std::set<int> ports;
    for (auto& s : m_seen)
        ports.insert(s.remotePort);
    return ports.size();
}

void LoopbackServer::release()
{
    std::lock_guard lock(m_mutex);
    // The flag is never reset, so a /hold request that arrives after the release answers at once.
    // Setting it under the mutex means a handler cannot miss the wake-up between checking the flag
    // and going to sleep.
    m_isReleased = true;
    m_released.notify_all();
}

void LoopbackServer::record(const httplib::Request& request)
{
    std::lock_guard lock(m_mutex);
    m_seen.push_back({ request.method, request.path, { request.params.begin(), request.params.end() }, request.headers, request.body, request.remote_port });
}

void LoopbackServer::addRoutes()
{
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        // Recorded before the reply is made, so a client that has its answer already finds its
        // request in seen().
        record(request);
        response.set_content("hello", "text/plain");
    };
    m_server.Get("/echo", echo);
    m_server.Post("/echo", echo);
    m_server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = std::stoi(request.matches[1]);
        response.set_content("status " + std::string(request.matches[1]), "text/plain");
    });
    m_server.Get(R"(/bytes/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/octet-stream");
    });
    m_server.Get(R"(/chunked/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        const size_t total = std::stoul(request.matches[1]);
        // Called again with a growing offset until done() is reached: for /chunked/2500 the pieces
        // are 1000, 1000 and 500 bytes, and the last one brings the sum to the total.
        response.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
            const std::string piece(std::min<size_t>(1000, total - offset), 'x');
            sink.write(piece.data(), piece.size());
            if (offset + piece.size() >= total)
                sink.done();
            return true;
        });
    });
    m_server.Get("/cut", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content_provider(100, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("0123456789", 10);
            // Returning false breaks off the reply with 90 of the promised 100 bytes unsent.
            return false;
        });
    });
    m_server.Get("/hold", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // Taken only after record() has let go of the same mutex, which is not recursive. The wait
        // gives it up while sleeping, so other requests can still be recorded and release() can
        // get in. After ten seconds the reply goes out even without a release.
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, std::chrono::seconds(10), [this] { return m_isReleased; });
        response.set_content("late", "text/plain");
    });
    m_server.Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect(request.get_param_value("to"));
    });
}
