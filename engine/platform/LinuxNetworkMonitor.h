#pragma once

#include "engine/platform/Network.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The connection state of a Linux or Android system, read afresh from its network interfaces
// (/sys/class/net) at every call.
//  - An interface that is up, has a carrier and is not the loopback is a connection.
//  - Wireless interfaces and wired ones count as Wi-Fi; names of cellular and tethering links
//    (wwan*, rmnet*, ccmni*, ppp*, usb*) count as mobile data.
//  - The state is mobile only when every connection is mobile, as a phone prefers Wi-Fi.
class LinuxNetworkMonitor final : public NetworkMonitor {
public:
    enum class Link { wifi, wired, mobile };
    struct Interface {
        std::string name;
        bool isConnected = false;
        Link link = Link::wired;
    };

    // `interfacesDir` holds one folder per interface; tests pass a folder of their own.
    explicit LinuxNetworkMonitor(std::filesystem::path interfacesDir = "/sys/class/net");

    // Whether any connection exists and whether it is mobile data.
    NetworkState current() const override;
    // Every interface but the loopback, as read now; empty when the folder cannot be read.
    std::vector<Interface> interfaces() const;

private:
    std::filesystem::path m_dir;
};

}
