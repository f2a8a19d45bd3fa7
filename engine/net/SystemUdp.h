#pragma once

#include "engine/net/Udp.h"

namespace engine {

// The system's UDP: hands out SystemUdpSocket sockets.
class SystemUdp final : public UdpNetwork {
public:
    // A fresh non-blocking socket, or null when the system refuses one.
    std::unique_ptr<UdpSocket> open() override;
};

}
