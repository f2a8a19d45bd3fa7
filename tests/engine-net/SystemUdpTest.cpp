/*
 * Sends real datagrams between sockets on the loopback interface and checks their contents, order
 * and sender. Since receive() returns at once, an expected datagram is polled for with
 * receiveSoon(), while a single receive() is enough to show that nothing is waiting.
 */
#include "engine/net/SystemUdp.h"
#include "engine/net/SystemUdpSocket.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using engine::SystemUdpSocket;

namespace {

// Loopback delivery takes microseconds, but the receive never waits: ask a few times.
std::optional<engine::Datagram> receiveSoon(engine::UdpSocket& socket)
{
    // Up to 200 tries with a pause of at least 1 ms after each, so a lost datagram gives an empty
    // result after a fraction of a second instead of hanging the test.
    for (int i = 0; i < 200; ++i) {
        if (auto datagram = socket.receive())
            return datagram;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}

TEST(SystemUdpTest, two_sockets_on_loopback_exchange_datagrams_with_their_senders)
{
    auto phone = SystemUdpSocket::open();
    auto box = SystemUdpSocket::open();
    ASSERT_TRUE(phone && box);
    ASSERT_NE(phone->localPort(), 0);
    EXPECT_FALSE(box->receive()) << "nothing waits yet, and receive does not wait";

    const std::string search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n\r\n";
    ASSERT_TRUE(phone->sendTo("127.0.0.1", box->localPort(), search));
    auto request = receiveSoon(*box);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->data, search);
    EXPECT_EQ(request->fromAddress, "127.0.0.1");
    EXPECT_EQ(request->fromPort, phone->localPort());

    // The answers go to the address and port read from the request, which shows that the sender's
    // details are good enough to reply to.
    for (const char* answer : { "first", "second" })
        ASSERT_TRUE(box->sendTo(request->fromAddress, request->fromPort, answer));
    EXPECT_EQ(receiveSoon(*phone)->data, "first");
    EXPECT_EQ(receiveSoon(*phone)->data, "second");
    EXPECT_FALSE(phone->receive());
}

TEST(SystemUdpTest, names_are_not_looked_up_and_a_closed_socket_does_nothing)
{
    engine::SystemUdp network;
    auto socket = network.open();
    ASSERT_TRUE(socket);
    // Only numeric addresses are accepted: even a name as common as this one is refused, and so is
    // an empty address.
    EXPECT_FALSE(socket->sendTo("localhost", 1900, "x"));
    EXPECT_FALSE(socket->sendTo("", 1900, "x"));
    socket->close();
    // The second close checks that closing twice does no harm.
    socket->close();
    EXPECT_FALSE(socket->sendTo("127.0.0.1", 1900, "x"));
    EXPECT_FALSE(socket->receive());
}
