/*
 * Passes the call straight to SystemUdpSocket::open(), null result included.
 */
#include "engine/net/SystemUdp.h"

#include "engine/net/SystemUdpSocket.h"

namespace engine {

std::unique_ptr<UdpSocket> SystemUdp::open()
{
    return SystemUdpSocket::open();
}

}
