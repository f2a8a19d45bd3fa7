/*
 * Turns text that arrived on the wire into addresses, queries and numbers, through free functions
 * that share no state. parseQuery cuts the raw text with splitText first and decodes the parts
 * with percentDecode afterwards, so an encoded separator stays part of its name or value.
 * parseEndpoint leaves its port to parseInteger. Rejected addresses and numbers come back as an
 * empty optional, while percentDecode passes malformed sequences through.
 */
#include "box-sim/Url.h"

#include <charconv>

namespace boxsim {

std::optional<Endpoint> parseEndpoint(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (dots != 3)
        return std::nullopt;
    // The range is checked on the long long, before the narrowing to int: 4294967376 is refused
    // here instead of wrapping to 80. An empty port fails inside parseInteger.
    const auto port = parseInteger(text.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535)
        return std::nullopt;
    return Endpoint { std::string(host), static_cast<int>(*port) };
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: for "%4" the test is 2 < 2, so the "%" is copied
        // as it is.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2B" gives 2 * 16 + 11 = 43, a "+". It skips the line below, so a decoded plus
                // never becomes a space.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

QueryParams parseQuery(std::string_view rawQuery)
{
    QueryParams params;
    for (const std::string& piece : splitText(rawQuery, '&')) {
        const auto equals = piece.find('=');
        if (equals == std::string::npos) {
            params.emplace_back(percentDecode(piece, true), std::string());
        } else {
            params.emplace_back(percentDecode(std::string_view(piece).substr(0, equals), true),
                percentDecode(std::string_view(piece).substr(equals + 1), true));
        }
    }
    return params;
}

std::optional<std::string> queryValue(const QueryParams& params, std::string_view name)
{
    for (const auto& [key, value] : params) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> splitText(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<long long> parseInteger(std::string_view text)
{
    // from_chars takes a leading "-" but no "+". "+-5" keeps its plus here and is therefore
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace boxsim
