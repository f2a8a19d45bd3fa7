#pragma once

// Box addresses as hosts. A resolver reads a host whose last label begins with a digit as a
// number, in forms a person does not read as written: "010" is octal 8, "0x7f" hexadecimal,
// "127.1" and "2130706433" are 127.0.0.1. Only four decimal numbers from 0 to 255 mean the
// host they show; those are written without leading zeros by whatever answers the search, and
// a person may type them with some ("192.168.001.020").

#include <optional>
#include <string>
#include <string_view>

namespace kalvo::address {

// "192.168.1.20": four decimal numbers from 0 to 255, none with a leading zero.
bool isCanonicalQuad(std::string_view host);
// Whether a resolver reads `host` as a number: its last label (a final dot aside) begins with
// a digit.
bool isNumeric(std::string_view host);
// Whether a resolver takes `host` for an IPv4 address: one to four numbers, each decimal,
// octal (after a 0) or hexadecimal (after 0x), the last filling the bytes the others leave.
bool readsAsNumber(std::string_view host);
// A host of four decimal numbers from 0 to 255, leading zeros allowed, written without them
// ("127.000.000.010" gives "127.0.0.10"); nothing for any other host.
std::optional<std::string> decimalQuad(std::string_view host);
// The host that `host` shows, as it is to be sent: a name or a canonical quad as it is, four
// decimal numbers with leading zeros without them ("127.000.000.010" is 127.0.0.10). Nothing
// for any other number, which a resolver would take for another host, and for an empty host
// and 0.0.0.0, which name none (the app's "000.000.000.000" stands for no box).
std::optional<std::string> hostToSend(std::string_view host);
// The same for a box address "HOST" or "HOST:PORT", the port kept.
std::optional<std::string> addressToSend(std::string_view address);

}
