// Feeds arbitrary text to the helpers that put outside text into addresses, file names and
// documents: the percent-encoding of query values, the logo file names, the XMLTV channel id
// and XMLTV texts. Whatever the bytes: no crash, no sanitizer report; what they make cannot
// change the address or the folder it goes into, and an XMLTV text is UTF-8 that neither ends
// its element nor carries a control character but the line end and the tab.

#include "app/libs/api/fileNames.h"
#include "engine/net/Http.h"
#include "tools/cli/Utf8.h"
#include "tools/cli/Xmltv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Only unreserved characters and %XX escapes, and decoding gives the bytes back.
    const std::string encoded = engine::percentEncode(text);
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            check(i + 2 < encoded.size());
            const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
            check(high >= 0 && low >= 0);
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
            check(unreserved);
            decoded += c;
        }
    }
    check(decoded == text);

    const std::string name = kalvo::safeFileName(text);
    check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name != "." && name != "..");
    (void)kalvo::cli::xmltvChannelId(text);
    (void)kalvo::cli::xmltvEpisode(text);

    for (const bool attribute : { false, true }) {
        std::string xml;
        kalvo::cli::appendXmlText(xml, text, attribute);
        for (size_t at = 0; at < xml.size();) {
            size_t length = 1;
            const std::optional<char32_t> c = kalvo::cli::decodeUtf8(std::string_view(xml).substr(at), length);
            check(c && (*c >= 0x20 || (!attribute && (*c == '\t' || *c == '\n'))) && *c != 0x7F && *c != '<' && *c != '>');
            check(!(*c >= 0x80 && *c <= 0x9F) && *c != 0xFFFE && *c != 0xFFFF && !(attribute && *c == '"'));
            at += length;
        }
    }
    return 0;
}
