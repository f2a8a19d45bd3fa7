#pragma once

#include "engine/net/Udp.h"

#include <memory>
#include <vector>

namespace engine {

// A UDP socket of the system: IPv4, non-blocking, bound to a port the system chooses.
// Multicast leaves with a small time-to-live (it stays on the home network) and is looped back
// to this host, so a box emulator on the same machine hears it. No call ever waits.
class SystemUdpSocket final : public UdpSocket {
public:
    static constexpr int multicastTimeToLive = 2;

    // A new socket, or null when the system refuses one.
    static std::unique_ptr<SystemUdpSocket> open();
    ~SystemUdpSocket() override;
    SystemUdpSocket(const SystemUdpSocket&) = delete;
    SystemUdpSocket& operator=(const SystemUdpSocket&) = delete;

    // Sends one datagram to a dotted IPv4 address (names are not looked up, which could wait);
    // false when the address is not one, the socket is closed or the system refused.
    bool sendTo(const std::string& address, uint16_t port, std::string_view data) override;
    // The oldest waiting datagram with its sender, or nothing; a longer datagram than the
    // buffer arrives cut to its size.
    std::optional<Datagram> receive() override;
    // Releases the socket; later sends fail and receives give nothing. Closing twice is harmless.
    void close() override;

    // The local port the system chose, 0 once closed.
    uint16_t localPort() const;

private:
    explicit SystemUdpSocket(int fd);

    int m_fd;
    std::vector<char> m_buffer;
};

}
