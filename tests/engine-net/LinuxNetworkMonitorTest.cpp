/*
 * Checks how the network state is derived from a folder tree that stands in for /sys/class/net.
 * Each test writes such a tree from a list of made-up interfaces, points a monitor at it and
 * compares the state or the classified list, so the machine's real interfaces play no part.
 */
#include "engine/platform/LinuxNetworkMonitor.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using engine::LinuxNetworkMonitor;

namespace {

struct FakeInterface {
    std::string name;
    // The lowest bit means that the interface is up: 0x1003 has it, 0x1002 does not. In 0x9 the
    // 0x8 bit marks the loopback.
    std::string flags; // as the kernel writes them, in hex
    std::string carrier; // empty: unreadable, as on an interface that is down
    std::string operstate;
    bool wireless = false;
};

// A folder laid out as /sys/class/net, removed afterwards.
struct FakeSysNet {
    explicit FakeSysNet(const std::vector<FakeInterface>& interfaces)
        : dir(std::filesystem::temp_directory_path() / ("kalvo-sysnet-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
    {
        for (const FakeInterface& i : interfaces) {
            const auto d = dir / i.name;
            std::filesystem::create_directories(d);
            std::ofstream(d / "flags") << i.flags << "\n";
            std::ofstream(d / "operstate") << i.operstate << "\n";
            // Without a value no file is written, so the monitor's attempt to read the carrier
            // fails, as it does for an interface that is down.
            if (!i.carrier.empty())
                std::ofstream(d / "carrier") << i.carrier << "\n";
            if (i.wireless)
                std::filesystem::create_directories(d / "wireless");
        }
    }
    ~FakeSysNet() { std::filesystem::remove_all(dir); }
    inline static int counter = 0;
    std::filesystem::path dir;
};

const FakeInterface loopback { "lo", "0x9", "1", "unknown" };
const FakeInterface wifiUp { "wlan0", "0x1003", "1", "up", true };
const FakeInterface wifiNotAssociated { "wlan0", "0x1003", "0", "dormant", true };
const FakeInterface ethernetUp { "eth0", "0x1003", "1", "up" };
const FakeInterface ethernetUnplugged { "eth0", "0x1003", "0", "down" };
const FakeInterface ethernetDown { "eth0", "0x1002", "", "down" };
// The operstate is "unknown" although the link works, so a monitor that insisted on "up" would
// miss it.
const FakeInterface cellularUp { "rmnet0", "0x1091", "1", "unknown" };
const FakeInterface modemUp { "wwan0", "0x1003", "1", "up" };

}

TEST(LinuxNetworkMonitorTest, state_follows_the_interfaces_that_are_up_with_a_carrier)
{
    struct Case {
        const char* what;
        std::vector<FakeInterface> interfaces;
        bool connected;
        // Set when mobile is the only kind of link connected; Wi-Fi counts before it only while it
        // has a carrier.
        bool mobile;
    };
    const Case cases[] = {
        { "only the loopback", { loopback }, false, false },
        { "Wi-Fi", { loopback, wifiUp }, true, false },
        { "Wi-Fi not associated", { loopback, wifiNotAssociated }, false, false },
        { "wired", { loopback, ethernetUp }, true, false },
        { "cable unplugged", { loopback, ethernetUnplugged }, false, false },
        { "interface down", { loopback, ethernetDown }, false, false },
        { "cellular only", { loopback, cellularUp }, true, true },
        { "modem only", { modemUp }, true, true },
        { "cellular with Wi-Fi: the phone uses Wi-Fi", { cellularUp, wifiUp }, true, false },
        { "cellular with Wi-Fi not associated", { cellularUp, wifiNotAssociated }, true, true },
        { "no interfaces at all", {}, false, false },
    };
    for (const Case& c : cases) {
        FakeSysNet sys(c.interfaces);
        const engine::NetworkState state = LinuxNetworkMonitor(sys.dir).current();
        EXPECT_EQ(state.connected, c.connected) << c.what;
        EXPECT_EQ(state.mobile, c.mobile) << c.what;
    }
}

TEST(LinuxNetworkMonitorTest, interfaces_are_classified_by_kind)
{
    FakeSysNet sys({ loopback, wifiUp, ethernetUnplugged, cellularUp });
    const auto interfaces = LinuxNetworkMonitor(sys.dir).interfaces();
    // Four interfaces go in and three come out, as the loopback is left out. The unplugged one
    // stays listed, merely not connected.
    ASSERT_EQ(interfaces.size(), 3u);
    // The list is ordered by name, eth0, rmnet0, wlan0, not in the order the folders were made;
    // the indexes below rely on that.
    EXPECT_EQ(interfaces[0].name, "eth0");
    EXPECT_EQ(interfaces[0].link, LinuxNetworkMonitor::Link::wired);
    EXPECT_FALSE(interfaces[0].isConnected);
    EXPECT_EQ(interfaces[1].link, LinuxNetworkMonitor::Link::mobile);
    EXPECT_EQ(interfaces[2].link, LinuxNetworkMonitor::Link::wifi);
    // A folder that does not exist gives an empty list instead of an exception.
    EXPECT_TRUE(LinuxNetworkMonitor("/nonexistent").interfaces().empty());
}
