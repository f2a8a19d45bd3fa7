#pragma once

#include "engine/net/Udp.h"

#include <deque>
#include <vector>

namespace engine {

// UDP for unit tests: sockets record what they send and hand out datagrams the test queued.
class ScriptedUdp final : public UdpNetwork {
public:
    struct SentDatagram {
        std::string address;
        uint16_t port;
        std::string data;
    };

    std::unique_ptr<UdpSocket> open() override;

    // Queues a datagram for the newest open socket (or the next one opened).
    void deliver(Datagram datagram) { incoming.push_back(std::move(datagram)); }

    bool failOpen = false;
    int openCount = 0;
    int openSockets = 0;
    std::vector<SentDatagram> sent;
    std::deque<Datagram> incoming;
};

}
