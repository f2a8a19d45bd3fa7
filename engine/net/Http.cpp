#include "engine/net/Http.h"

namespace engine {

PendingRequest sendRequest(HttpClient& client, HttpRequest request, HttpClient::Callback onDone)
{
    auto inFlight = std::make_shared<bool>(true);
    const RequestId id = client.send(std::move(request), [inFlight, onDone = std::move(onDone)](const HttpReply& reply) {
        *inFlight = false;
        if (onDone)
            onDone(reply);
    });
    return PendingRequest(client, id, inFlight);
}

std::string percentEncode(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}
