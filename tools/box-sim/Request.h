#pragma once
// A request as the emulator sees it, independent of the HTTP library, and the reply to it.

#include <string>
#include <utility>
#include <vector>

#include "box-sim/Url.h"

namespace boxsim {

struct Request {
    std::string listener; // the address of the box or content server that received it
    std::string client;   // "address:port" of the sender
    std::string method;
    std::string path;                                         // percent-decoded path, without the query
    std::string rawPath;                                      // the path exactly as it arrived
    std::string rawQuery;                                     // the query exactly as it arrived, without "?"
    QueryParams query;                                        // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers; // as sent, in order
    std::string body;

    std::optional<std::string> param(std::string_view name) const { return queryValue(query, name); }
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";

    static Reply json(std::string body, int status = 200) { return { status, std::move(body) }; }
    static Reply error(int status, std::string_view message);
};

} // namespace boxsim
