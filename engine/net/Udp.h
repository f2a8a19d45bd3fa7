#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Datagram {
    std::string data;
    std::string fromAddress;
    uint16_t fromPort = 0;
};

// A non-blocking UDP socket on a system-chosen local port.
class UdpSocket {
public:
    virtual ~UdpSocket() = default;
    // Sends one datagram (to a unicast or multicast address); false when it could not be sent.
    virtual bool sendTo(const std::string& address, uint16_t port, std::string_view data) = 0;
    // One waiting datagram, or nothing; never waits.
    virtual std::optional<Datagram> receive() = 0;
    virtual void close() = 0;
};

// Opens sockets; the real one on the system, a scripted one in tests.
class UdpNetwork {
public:
    virtual ~UdpNetwork() = default;
    // Null when no socket can be opened.
    virtual std::unique_ptr<UdpSocket> open() = 0;
};

}
