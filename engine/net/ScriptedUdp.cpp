/*
 * Stands in for UDP without touching the system: sockets opened here append what they send to the
 * network's public list and take datagrams from its one shared queue. The network must outlive its
 * sockets, which keep a plain pointer to it and lower its count as they close.
 */
#include "engine/net/ScriptedUdp.h"

namespace engine {

namespace {

class ScriptedSocket final : public UdpSocket {
public:
    explicit ScriptedSocket(ScriptedUdp& network) : m_network(&network) { ++network.openSockets; }
    ~ScriptedSocket() override { close(); }

    bool sendTo(const std::string& address, uint16_t port, std::string_view data) override
    {
        if (!m_network)
            return false;
        m_network->sent.push_back({ address, port, std::string(data) });
        return true;
    }
    std::optional<Datagram> receive() override
    {
        if (!m_network || m_network->incoming.empty())
            return std::nullopt;
        Datagram d = std::move(m_network->incoming.front());
        m_network->incoming.pop_front();
        return d;
    }
    void close() override
    {
        // Lowered once per socket: the null pointer makes the destructor's second close() do
        // nothing.
        if (m_network)
            --m_network->openSockets;
        m_network = nullptr;
    }

private:
    ScriptedUdp* m_network;
};

}

std::unique_ptr<UdpSocket> ScriptedUdp::open()
{
    if (failOpen)
        return nullptr;
    ++openCount;
    return std::make_unique<ScriptedSocket>(*this);
}

}
