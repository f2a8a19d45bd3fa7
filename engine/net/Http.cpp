/*
 * Holds the HTTP helpers that do not depend on a particular client: naming and clearing temporary
 * download files, tracking a sent request and encoding query values. The name pattern and the
 * clean-up test must agree, or leftovers go unrecognised.
 */
#include "engine/net/Http.h"

#include "engine/platform/OwnFiles.h"

#include <algorithm>
#include <cctype>

namespace engine {

std::string downloadTemporary(const std::filesystem::path& target)
{
    return (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
}

void removeAbandonedDownloads(const std::filesystem::path& folder)
{
    // A download writes its file as its bytes come: one untouched this long has no download.
    constexpr auto abandonedAfter = std::chrono::minutes(2);
    removeAbandonedFiles(
        folder,
        [](const std::string& name) {
            constexpr size_t suffix = 7; // "." and six letters or digits
            // The shortest match has nine characters: in ".a.Ab12Cd", index 9 - 7 = 2 is the
            // second dot.
            return name.size() > suffix + 1 && name.front() == '.' && name[name.size() - suffix] == '.'
                && std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        },
        abandonedAfter);
}

PendingRequest sendRequest(HttpClient& client, HttpRequest request, HttpClient::Callback onDone)
{
    // The callback owns the flag and PendingRequest only watches it, so isActive() also turns
    // false when the client drops the callback. It is cleared before onDone runs, which thus
    // already sees the request as over.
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
    // Unsigned, so that a byte above 127 gives valid indexes: 0xC3 becomes "%C3".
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
