#pragma once

// The Box link on a real engine: the real clock, libcurl HTTP and system UDP, driven by the real
// loop, with the Api on it (and the saved state and texts it is given). For integration tests and benchmarks that run
// inside a private network namespace against kalvo-box-sim.

#include "app/libs/api/api.h"
#include "engine/core/Loop.h"
#include "engine/net/CurlHttp.h"
#include "support/BoxLinkParts.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace boxlink {

class RealBoxLink {
public:
    explicit RealBoxLink(std::string contentServer = "127.0.0.1:8080");
    ~RealBoxLink();

    // Turns the loop until `done` returns true or `limitMs` of real time have passed.
    bool runUntil(const std::function<bool()>& done, double limitMs = 10000);
    // Turns the loop for `ms` of real time.
    void runFor(double ms);

    engine::Engine& engine() { return *m_engine; }
    engine::CurlHttp& http() { return *m_http; }
    engine::FixedNetwork& network() { return *m_network; }
    kalvo::Api& api() { return *m_api; }
    kalvo::SaveData& saveData() { return m_parts->saveData; }

private:
    std::filesystem::path m_root;
    engine::CurlHttp* m_http = nullptr;
    engine::FixedNetwork* m_network = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::Loop> m_loop;
    std::unique_ptr<testsupport::BoxLinkParts> m_parts;
    std::unique_ptr<kalvo::Api> m_api;
};

}
