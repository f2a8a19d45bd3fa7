#pragma once

#include <string>
#include <string_view>

namespace kalvo {

// The name under which a file named after outside data (a channel id, a picture id) is kept
// in a folder of the app: one plain file name that can never reach outside that folder, the
// same for the same id, and different for different ids.
//  - Letters, digits, "_" and "-" stay, and "." except in front; every other byte becomes
//    "%" and two hex digits, so "tvp1" stays "tvp1" and "../x" becomes "%2E.%2Fx".
//  - A name that would pass 200 bytes is cut and ends in "~" and a hash of the whole id; the
//    empty id is "~".
std::string safeFileName(std::string_view id);

}
