#pragma once

namespace engine {

struct NetworkState {
    bool connected = true;
    bool mobile = false; // the connection is mobile data, not Wi-Fi
};

// The phone's connection state: read from the system, or fixed by the simulator and tests.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;
    virtual NetworkState current() const = 0;
};

class FixedNetwork final : public NetworkMonitor {
public:
    explicit FixedNetwork(NetworkState state = {}) : state(state) {}
    NetworkState current() const override { return state; }
    NetworkState state;
};

}
