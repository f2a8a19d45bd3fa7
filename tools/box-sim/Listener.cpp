#include "box-sim/Listener.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>

namespace boxsim {

namespace {

// httplib adds these to the request headers; they are not what the client sent.
bool isLibraryHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool isListPath(std::string_view path) { return path == "/EPG/Reminders/getList" || path == "/EPG/Timers/getList"; }

Request translate(const httplib::Request& in, const std::string& listener)
{
    Request request;
    request.listener = listener;
    request.client = in.remote_addr + ":" + std::to_string(in.remote_port);
    request.method = in.method;
    const std::string& target = in.target;
    const auto question = target.find('?');
    request.rawPath = target.substr(0, question);
    request.rawQuery = question == std::string::npos ? std::string() : target.substr(question + 1);
    request.path = percentDecode(request.rawPath, false);
    request.query = parseQuery(request.rawQuery);
    for (const auto& [name, value] : in.headers) {
        if (!isLibraryHeader(name))
            request.headers.emplace_back(name, value);
    }
    request.body = in.body;
    return request;
}

void write(Reply reply, httplib::Response& out, bool dropHalfway)
{
    out.status = reply.status;
    if (!dropHalfway) {
        // What set_content does, without copying a body of many kilobytes.
        out.body = std::move(reply.body);
        out.set_header("Content-Type", reply.contentType);
        return;
    }
    // Promise the whole body, send half of it, then give up: the connection closes.
    auto body = std::make_shared<std::string>(reply.body);
    out.set_content_provider(body->size(), reply.contentType.c_str(),
        [body](size_t offset, size_t, httplib::DataSink& sink) {
            const size_t half = body->size() / 2;
            if (offset < half)
                sink.write(body->data() + offset, half - offset);
            return false;
        });
}

// httplib lets an idle kept-alive connection wait out its whole time-out before it notices that
// the server stopped. Shutting the connections down wakes them at once, so that a box can be
// closed (for the refuse fault, or at exit) without waiting. Only this process's sockets whose
// local end is the listener's address are touched.
void shutDownConnections(const Endpoint& local)
{
    in_addr host {};
    const bool anyHost = inet_pton(AF_INET, local.host.c_str(), &host) != 1 || host.s_addr == htonl(INADDR_ANY);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto fd = parseInteger(entry.path().filename().string());
        if (!fd)
            continue;
        sockaddr_in name {};
        socklen_t size = sizeof name;
        if (getsockname(static_cast<int>(*fd), reinterpret_cast<sockaddr*>(&name), &size) != 0)
            continue;
        if (name.sin_family != AF_INET || ntohs(name.sin_port) != local.port)
            continue;
        if (!anyHost && name.sin_addr.s_addr != host.s_addr)
            continue;
        sockaddr_in peer {};
        size = sizeof peer;
        // The listening socket has no peer; connections do.
        if (getpeername(static_cast<int>(*fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        ::shutdown(static_cast<int>(*fd), SHUT_RDWR);
    }
}

} // namespace

Listener::Listener(Endpoint address, FaultSet faults, Handler handler, RequestLog& log, ListenerOptions options)
    : m_address(std::move(address))
    , m_handler(std::move(handler))
    , m_log(log)
    , m_options(options)
    , m_faults(std::move(faults)) {}

Listener::~Listener() { stop(); }

void Listener::setControl(std::string prefix, Handler handler)
{
    m_controlPrefix = std::move(prefix);
    m_control = std::move(handler);
}

bool Listener::start(std::string& error)
{
    if (!open(error))
        return false;
    if (faults().refusesConnections())
        close();
    return true;
}

void Listener::stop() { close(); }

FaultSet Listener::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

bool Listener::setFaults(FaultSet faults, std::string& error)
{
    const bool refuse = faults.refusesConnections();
    {
        std::lock_guard lock(m_mutex);
        m_faults = std::move(faults);
    }
    m_changed.notify_all();
    if (refuse) {
        close();
        return true;
    }
    return open(error);
}

bool Listener::open(std::string& error)
{
    std::lock_guard lifecycle(m_lifecycle);
    if (m_server)
        return true;

    auto server = std::make_unique<httplib::Server>();
    const int threads = m_options.threads;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server->set_keep_alive_max_count(1'000'000);
    server->set_keep_alive_timeout(m_options.keepAliveTimeoutSeconds);
    server->set_payload_max_length(1 << 20);
    // Headers and body leave in separate writes; without this, Nagle's algorithm and the
    // client's delayed acknowledgement add 40 ms to every answer on a kept-alive connection.
    server->set_tcp_nodelay(true);
    // httplib's default lets a second process bind the same address (SO_REUSEPORT), so a
    // second emulator on a taken address would start and share the first one's requests; an
    // address in use must fail the start instead. SO_REUSEADDR still lets a refused box
    // listen again at once.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) { serve(in, out); };
    // httplib waits for the end of the connection for a POST body without Content-Length;
    // an empty POST (a key) must be answered at once, so such requests are served before
    // any body is read.
    server->set_pre_routing_handler([handler](const httplib::Request& in, httplib::Response& out) {
        if (in.has_header("Content-Length") || in.has_header("Transfer-Encoding")) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        handler(in, out);
        return httplib::Server::HandlerResponse::Handled;
    });
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    server->Patch(".*", handler);

    if (m_address.port == 0) {
        const int port = server->bind_to_any_port(m_address.host);
        if (port <= 0) {
            error = "cannot listen on " + m_address.host + " (any port)";
            return false;
        }
        m_address.port = port;
    } else if (!server->bind_to_port(m_address.host, m_address.port)) {
        error = "cannot listen on " + m_address.text();
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = false;
    }
    httplib::Server* running = server.get();
    m_thread = std::thread([running] { running->listen_after_bind(); });
    // stop() is only heard once the server runs; wait for it so that a close cannot be lost.
    while (!running->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server = std::move(server);
    return true;
}

void Listener::close()
{
    std::lock_guard lifecycle(m_lifecycle);
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_server->stop();
    shutDownConnections(m_address);
    m_thread.join();
    m_server.reset();
}

bool Listener::holdBack(const std::string& path)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closing || !m_faults.find(HttpFault::hang, path); });
    if (m_closing)
        return false;
    if (const FaultRule* slow = m_faults.find(HttpFault::slow, path)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(slow->value);
        m_changed.wait_until(lock, until, [&] { return m_closing; });
    }
    return !m_closing;
}

void Listener::serve(const httplib::Request& in, httplib::Response& out)
{
    const Request request = translate(in, name());
    if (m_control && request.path.starts_with(m_controlPrefix)) {
        write(m_control(request), out, false);
        return;
    }
    m_log.write(request);

    if (!holdBack(request.path)) {
        write(Reply::error(503, "Closing"), out, true);
        return;
    }
    const FaultSet faults = this->faults();
    Reply reply;
    if (const FaultRule* status = faults.find(HttpFault::status, request.path)) {
        reply = { status->value, status->value == 500 ? "Internal Server Error" : "HTTP error " + std::to_string(status->value), "text/plain; charset=utf-8" };
    } else if (faults.find(HttpFault::nonJson, request.path)) {
        reply = { 200, "<html><head><title>Kalvo Player</title></head><body><h1>Service unavailable</h1></body></html>",
            "text/html; charset=utf-8" };
    } else {
        reply = m_handler(request);
        if (isListPath(request.path) && faults.find(HttpFault::errorLists, request.path)) {
            reply = Reply::error(200, "Error: EPG database is busy");
        }
    }
    if (faults.find(HttpFault::truncate, request.path))
        reply.body.resize(reply.body.size() / 2);
    write(std::move(reply), out, faults.find(HttpFault::drop, request.path) != nullptr);
}

} // namespace boxsim
