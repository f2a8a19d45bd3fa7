#pragma once

// A peer on the search's port (1900, joined to the search's multicast group on loopback) that
// answers each search it hears with `answers` datagrams (0: without end, until the next
// search), `spacing` apart: the i-th answer it sends is `datagram(i)`. For the length of a
// test, inside a private network namespace.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

class SsdpPeer {
public:
    SsdpPeer(std::function<std::string(int i)> datagram, int answers, std::chrono::microseconds spacing);
    ~SsdpPeer();
    SsdpPeer(const SsdpPeer&) = delete;
    SsdpPeer& operator=(const SsdpPeer&) = delete;

    int sent() const { return m_sent; }

private:
    void run();

    std::function<std::string(int)> m_datagram;
    int m_answers;
    std::chrono::microseconds m_spacing;
    int m_socket = -1;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_sent { 0 };
    std::thread m_thread;
};
