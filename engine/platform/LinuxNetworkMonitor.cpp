/*
 * Reads each network interface's attribute files and sums the result up as one connection state.
 * interfaces() walks the folder, drops the loopback and asks the helpers whether each remaining
 * interface is connected and what kind of link it is; current() folds that list into two flags.
 * Nothing is kept between calls but the folder's path. A file that cannot be read gives an empty
 * word or zero flags, which count as not connected.
 */
#include "engine/platform/LinuxNetworkMonitor.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace engine {

namespace {

constexpr unsigned long interfaceUpFlag = 0x1; // IFF_UP
constexpr unsigned long loopbackFlag = 0x8; // IFF_LOOPBACK
constexpr std::array mobilePrefixes = { std::string_view("wwan"), std::string_view("rmnet"), std::string_view("ccmni"), std::string_view("ppp"), std::string_view("usb") };

// The first word of a small attribute file; empty when it cannot be read (as the carrier of an
// interface that is down).
std::string readWord(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

unsigned long readFlags(const std::filesystem::path& dir)
{
    try {
        // The flags are hexadecimal text such as 0x1003, whose lowest bit says up; base 16 accepts
        // the prefix. An empty word makes stoul throw, and the 0 returned then reads as down.
        return std::stoul(readWord(dir / "flags"), nullptr, 16);
    } catch (const std::exception&) {
        return 0;
    }
}

LinuxNetworkMonitor::Link linkOf(const std::filesystem::path& dir, const std::string& name)
{
    std::error_code ignored;
    // Asked before the name, so a wireless adapter whose name starts with usb is still Wi-Fi.
    if (std::filesystem::exists(dir / "wireless", ignored) || std::filesystem::exists(dir / "phy80211", ignored))
        return LinuxNetworkMonitor::Link::wifi;
    const bool mobile = std::any_of(mobilePrefixes.begin(), mobilePrefixes.end(), [&](std::string_view prefix) { return name.starts_with(prefix); });
    return mobile ? LinuxNetworkMonitor::Link::mobile : LinuxNetworkMonitor::Link::wired;
}

bool isConnected(const std::filesystem::path& dir, unsigned long flags)
{
    // "unknown" is what links without a state machine report (ppp, tun) while they work.
    const std::string state = readWord(dir / "operstate");
    return (flags & interfaceUpFlag) && readWord(dir / "carrier") == "1" && (state == "up" || state == "unknown");
}

}

LinuxNetworkMonitor::LinuxNetworkMonitor(std::filesystem::path interfacesDir)
    : m_dir(std::move(interfacesDir))
{
}

std::vector<LinuxNetworkMonitor::Interface> LinuxNetworkMonitor::interfaces() const
{
    std::vector<Interface> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir, error)) {
        const std::filesystem::path dir = entry.path();
        const std::string name = dir.filename().string();
        const unsigned long flags = readFlags(dir);
        if ((flags & loopbackFlag) || name == "lo")
            continue;
        result.push_back({ name, isConnected(dir, flags), linkOf(dir, name) });
    }
    // Directory order is unspecified; sorting gives callers a stable list.
    std::sort(result.begin(), result.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return result;
}

NetworkState LinuxNetworkMonitor::current() const
{
    NetworkState state { .connected = false, .mobile = false };
    bool onlyMobile = true;
    for (const Interface& interface : interfaces()) {
        if (!interface.isConnected)
            continue;
        state.connected = true;
        onlyMobile = onlyMobile && interface.link == Link::mobile;
    }
    // Without connections onlyMobile is still true, hence the test of connected. With wlan0 and
    // rmnet0 both connected it is false.
    state.mobile = state.connected && onlyMobile;
    return state;
}

}
