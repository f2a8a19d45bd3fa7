#pragma once

#include <net/if.h>

#include <string>

namespace testsupport {

// Whether this process sees nothing but a loopback interface: it runs inside a private network
// namespace (scripts/netns-run), where multicast and the boxes' own addresses stay local.
// (if_nameindex asks the kernel about the current namespace; /sys/class/net may show another.)
inline bool inPrivateNetwork()
{
    struct if_nameindex* interfaces = if_nameindex();
    if (!interfaces)
        return false;
    bool loopbackOnly = true;
    for (const struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry)
        loopbackOnly = loopbackOnly && std::string(entry->if_name) == "lo";
    if_freenameindex(interfaces);
    return loopbackOnly;
}

}
