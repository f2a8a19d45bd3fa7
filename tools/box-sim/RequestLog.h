#pragma once
// The request log: one JSON object per line for every request received, written and flushed
// as the request arrives, so that a test can read what the app sent while the emulator runs.
//
//   {"seq":1,"time":1700000000123,"box":"127.0.0.2:80","client":"127.0.0.1:40112",
//    "method":"POST","path":"/RemoteControl/KeyHandling/sendKey","query":{"key":"ok"},
//    "rawQuery":"key=ok","headers":{"Content-Type":"application/x-www-form-urlencoded"},
//    "body":""}
//
// "time" is Unix time in milliseconds, "query" holds the decoded parameters (the first value
// of a repeated name; "rawQuery" keeps everything), "headers" the headers as sent (repeated
// names joined with ", "). Search datagrams are logged with "box":"ssdp", the method
// "M-SEARCH" (or whatever the datagram's first word is), path "*" and the datagram as body.

#include <cstdio>
#include <mutex>
#include <string>

#include "box-sim/Request.h"

namespace boxsim {

class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Opens (truncates) the log file; false when it cannot be written.
    bool open(const std::string& path);

    // Appends one line and flushes it. Safe from any thread; does nothing when no file is open.
    void write(const Request& request);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    long long m_sequence = 0;
};

} // namespace boxsim
