#pragma once

#include "app/SaveData.h"
#include "engine/Engine.h"

#include <string>
#include <string_view>

namespace kalvo {

class Director;
class Api;

// Settings whose values are ours to choose: where the operator's content server is, the
// analytics application keys, and the test box addresses of `general`.
struct AppConfig {
    std::string contentServer = "127.0.0.1:8080";
    std::string analyticsKeyIos = "KPPIOS7Q2M4X9A1B3C5D";
    std::string analyticsKeyOther = "KPPAND8R3N5Y0E2F4G6H";
    std::string stbIpWexil = "192.168.1.150";
    std::string stbIpKalvo = "10.10.0.20";
};

// Everything that is process-wide in the app, made once by start-up and handed to every
// module; a test makes a fresh one on a test engine.
struct AppContext {
    AppContext(engine::Engine& engine, AppConfig config = {}) : engine(engine), config(std::move(config)) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    engine::Engine& engine;
    AppConfig config;
    SaveData saveData;

    // Set by start-up once they exist.
    Director* director = nullptr;
    Api* api = nullptr;
};

}
