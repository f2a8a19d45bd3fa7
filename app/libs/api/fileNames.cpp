/*
 * Encodes an outside id byte by byte into a plain file name and, when that grows too long,
 * replaces its tail with a hash of the whole id.
 */
#include "app/libs/api/fileNames.h"

#include <cstdint>

namespace kalvo {

namespace {

constexpr size_t maxLength = 200;
// The 17 are "~" and the 16 hex digits of a 64-bit hash: 183 + 17 = 200.
constexpr size_t keptBeforeHash = maxLength - 17;

bool keeps(unsigned char c, bool first)
{
    // "%" is not kept but becomes "%25", so an escape in the result cannot be confused with the
    // id's own text.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && !first);
}

// Changing this hash would rename the files of long ids, and those already stored would no longer
// be found.
uint64_t fnv1a(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}

std::string safeFileName(std::string_view id)
{
    static const char hex[] = "0123456789ABCDEF";
    if (id.empty())
        return "~";
    std::string name;
    name.reserve(id.size());
    for (size_t i = 0; i < id.size(); ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        if (keeps(c, i == 0)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    if (name.size() <= maxLength)
        return name;
    // "~" never comes out of the encoding above, so a cut name meets no uncut one.
    name.resize(keptBeforeHash);
    name += '~';
    const uint64_t hash = fnv1a(id);
    // Goes from the highest four bits down and keeps leading zeros, so the hash has a fixed
    // length.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += hex[(hash >> shift) & 15];
    return name;
}

}
