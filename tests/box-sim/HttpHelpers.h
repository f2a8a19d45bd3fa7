#pragma once
// Small helpers for talking to the emulator over HTTP in tests.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace boxsim::testing {

// Percent-encodes a query value the way the app does.
inline std::string encode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// GETs the path and decodes the body; a null value when there is no reply or no JSON.
inline nlohmann::json getJson(httplib::Client& client, const std::string& path, int* status = nullptr) {
    const auto reply = client.Get(path.c_str());
    if (status) *status = reply ? reply->status : -1;
    if (!reply) return nullptr;
    return nlohmann::json::parse(reply->body, nullptr, false);
}

}  // namespace boxsim::testing
