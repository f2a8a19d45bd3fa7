/*
 * Builds JSON error replies and turns requests into lines of a log file that threads share.
 * write() gathers the query and header objects from the request alone, then takes the mutex to
 * number, print and flush the line. open() has to succeed first, or write() drops the request.
 */
#include "box-sim/RequestLog.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace boxsim {

Reply Reply::error(int status, std::string_view message)
{
    // Real boxes answer errors with a small JSON object whose text says "Error".
    nlohmann::ordered_json body = { { "status", "Error" }, { "message", message } };
    return { status, body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) };
}

RequestLog::~RequestLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool RequestLog::open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void RequestLog::write(const Request& request)
{
    using namespace std::chrono;
    const long long now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

    nlohmann::ordered_json query = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.query) {
        if (!query.contains(name))
            query[name] = value;
    }
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.headers) {
        // Names are compared as spelled: X: a and X: b become "a, b", while x: c gets an entry of
        // its own.
        if (headers.contains(name))
            headers[name] = headers[name].get<std::string>() + ", " + value;
        else
            headers[name] = value;
    }

    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    // Numbering under the lock makes seq rise in file order; the time was read earlier and may
    // not.
    nlohmann::ordered_json line = {
        { "seq", ++m_sequence },
        { "time", now },
        { "box", request.listener },
        { "client", request.client },
        { "method", request.method },
        { "path", request.rawPath },
        { "query", query },
        { "rawQuery", request.rawQuery },
        { "headers", headers },
        { "body", request.body },
    };
    // Whatever bytes a client sends, the log stays valid JSON: bad UTF-8 becomes U+FFFD.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // dump() escapes control characters, so a body with line breaks or NUL bytes still gives one
    // line that fputs writes whole.
    std::fputs(text.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

} // namespace boxsim
