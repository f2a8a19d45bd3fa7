#pragma once

#include "app/AppContext.h"
#include "app/libs/core/director.h"
#include "engine/testing/TestEngine.h"

#include <memory>

namespace kalvo::testing {

inline engine::DeviceInfo device(engine::PlatformKind platform, std::string model = "iPhone")
{
    engine::DeviceInfo info;
    info.platform = platform;
    info.model = std::move(model);
    info.environment = platform == engine::PlatformKind::simulator ? "simulator" : "device";
    return info;
}

// A fresh app context on the virtual clock, its console kept in memory.
struct Shell {
    explicit Shell(engine::DeviceInfo info = device(engine::PlatformKind::ios))
        : test(engine::TestEngine::Options { .device = std::move(info) })
        , context(std::make_unique<AppContext>(test.engine()))
    {
    }

    engine::Engine& engine() { return test.engine(); }
    Director& director() { return *context->director; }
    bool logged(std::string_view text) { return test.engine().console().contains(text); }
    engine::TestEngine& t() { return test; }

    engine::TestEngine test;
    std::unique_ptr<AppContext> context;
};

}
