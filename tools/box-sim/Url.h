#pragma once
// Small text helpers for what arrives on the wire: addresses, request targets and queries.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boxsim {

// A listening address, "host:port". Port 0 asks the system for a free port.
struct Endpoint {
    std::string host;
    int port = 0;

    std::string text() const { return host + ":" + std::to_string(port); }
    bool operator==(const Endpoint&) const = default;
};

// Parses "127.0.0.2:80" (dotted IPv4 host, port 0 to 65535); nothing for anything else.
std::optional<Endpoint> parseEndpoint(std::string_view text);

// Decodes %XX sequences (and "+" as a space when plusIsSpace). A "%" not followed by two hex
// digits stays as it is, as servers commonly do, so a malformed query is still logged faithfully.
std::string percentDecode(std::string_view text, bool plusIsSpace);

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Splits a raw query ("a=1&b=x%2By") into decoded name/value pairs, in order, duplicates kept.
// A piece without "=" is a name with the empty value; empty pieces are skipped.
QueryParams parseQuery(std::string_view rawQuery);

// The first value of the named parameter, if present.
std::optional<std::string> queryValue(const QueryParams& params, std::string_view name);

// Splits text at every occurrence of the separator; empty pieces are dropped.
std::vector<std::string> splitText(std::string_view text, char separator);

// Parses a whole decimal number (optionally signed); nothing when the text has anything else.
std::optional<long long> parseInteger(std::string_view text);

} // namespace boxsim
