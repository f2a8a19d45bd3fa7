/*
 * Makes the asynchronous client usable from straight-line tests by turning the loop on the calling
 * thread.
 */
#include "HttpFixture.h"

#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

bool HttpFixture::runUntil(const std::function<bool()>& done, double limitMs)
{
    const double end = clock.nowMs() + limitMs;
    while (!done()) {
        // Checked between turns, after the condition, so one that already holds succeeds without a
        // turn.
        if (clock.nowMs() > end)
            return false;
        loop.runOnce();
    }
    return true;
}

engine::HttpReply HttpFixture::fetch(engine::HttpRequest request)
{
    std::optional<engine::HttpReply> reply;
    http.send(std::move(request), [&](const engine::HttpReply& r) { reply = r; });
    EXPECT_TRUE(runUntil([&] { return reply.has_value(); })) << "no reply";
    // Gives the test an error to examine instead of reading an empty optional.
    return reply.value_or(engine::HttpReply { .isError = true, .errorMessage = "no reply" });
}

int HttpFixture::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, which getsockname then reads back.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}
