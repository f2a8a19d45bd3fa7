/*
 * Reads host texts that may be IPv4 addresses and settles the form in which they are sent.
 * addressToSend splits off the port and passes the host to hostToSend, which lets names through
 * unchanged and rewrites numeric hosts as plain decimal quads through decimalQuad. readsAsNumber
 * stands apart: it accepts the wider number forms, with hex, octal and fewer than four parts.
 */
#include "app/libs/api/address.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kalvo::address {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The four numbers of a host written as four decimal numbers from 0 to 255 (leading zeros
// allowed).
std::optional<std::array<int, 4>> numbersOf(std::string_view host)
{
    std::array<int, 4> numbers {};
    size_t part = 0;
    // Running up to and including host.size() lets a trailing dot yield an empty last part, which
    // is refused. An empty host fails the same way.
    for (size_t at = 0; at <= host.size(); ++part) {
        const size_t end = std::min(host.find('.', at), host.size());
        const std::string_view digits = host.substr(at, end - at);
        if (part == 4 || digits.empty() || !std::ranges::all_of(digits, isDigit))
            return std::nullopt;
        int number = 0;
        for (char c : digits) {
            number = number * 10 + (c - '0');
            // Checked after each digit, so a long run of digits cannot overflow.
            if (number > 255)
                return std::nullopt;
        }
        numbers[part] = number;
        at = end + 1;
    }
    if (part != 4)
        return std::nullopt;
    return numbers;
}

std::string written(const std::array<int, 4>& numbers)
{
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

}

bool readsAsNumber(std::string_view host)
{
    uint64_t parts[4] {};
    size_t count = 0;
    for (size_t at = 0; at <= host.size(); ++count) {
        const size_t end = std::min(host.find('.', at), host.size());
        std::string_view part = host.substr(at, end - at);
        at = end + 1;
        if (count == 4 || part.empty())
            return false;
        int base = 10;
        if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
            base = 16;
            part.remove_prefix(2);
        } else if (part[0] == '0') {
            // A lone "0" also lands here and gives 0, while "08" is refused because 8 is no octal
            // digit.
            base = 8;
        }
        uint64_t value = 0;
        for (char c : part) {
            const int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
            if (digit >= base)
                return false;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            if (value > 0xFFFFFFFFu)
                return false;
        }
        parts[count] = value;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255)
            return false;
    }
    // The last part fills all the bytes the earlier ones leave. With two parts it may reach
    // 0xFFFFFF, so "10.1" and "10.16777215" pass and "10.16777216" does not.
    return parts[count - 1] <= (0xFFFFFFFFu >> (8 * (count - 1)));
}

std::optional<std::string> decimalQuad(std::string_view host)
{
    const auto numbers = numbersOf(host);
    return numbers ? std::optional(written(*numbers)) : std::nullopt;
}

bool isCanonicalQuad(std::string_view host)
{
    return decimalQuad(host) == host;
}

bool isNumeric(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    const size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    // The last label alone decides: "box.7a" counts as numeric and "7.box" does not.
    return !last.empty() && isDigit(last.front());
}

std::optional<std::string> hostToSend(std::string_view host)
{
    if (host.empty())
        return std::nullopt;
    if (!isNumeric(host))
        return std::string(host);
    const auto decimal = decimalQuad(host);
    return decimal == "0.0.0.0" ? std::nullopt : decimal;
}

std::optional<std::string> addressToSend(std::string_view address)
{
    const size_t colon = address.find(':');
    const std::optional<std::string> host = hostToSend(address.substr(0, colon));
    if (!host)
        return std::nullopt;
    return *host + std::string(colon == std::string_view::npos ? std::string_view() : address.substr(colon));
}

}
