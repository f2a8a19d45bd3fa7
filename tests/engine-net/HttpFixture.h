#pragma once

#include "LoopbackServer.h"
#include "engine/core/Clock.h"
#include "engine/core/Loop.h"
#include "engine/core/Scheduler.h"
#include "engine/net/CurlHttp.h"

#include <functional>
#include <gtest/gtest.h>

// The real client on the real loop against a loopback server. The client goes before the
// server, so that its kept-alive connections are closed when the server stops.
class HttpFixture : public testing::Test {
protected:
    // Turns the loop until `done` or until `limitMs` of real time have passed.
    bool runUntil(const std::function<bool()>& done, double limitMs = 5000);
    // Sends the request and turns the loop until its reply arrives.
    engine::HttpReply fetch(engine::HttpRequest request);
    static engine::HttpRequest get(std::string url) { return { .url = std::move(url) }; }
    // A loopback port on which nothing listens.
    static int closedPort();

    LoopbackServer server;
    engine::RealClock clock;
    engine::Scheduler scheduler { clock };
    engine::CurlHttp http;
    engine::Loop loop { scheduler, &http };
};
