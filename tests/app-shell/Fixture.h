#pragma once

#include "support/TestApp.h"

namespace kalvo::testing {

// The shell's tests assign the scene manager's layers themselves, as start-up does.
struct Shell : TestApp {
    explicit Shell(engine::DeviceInfo info = iPhone()) : TestApp(std::move(info), { .layers = false }) {}
};

}
