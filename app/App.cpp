#include "app/App.h"

namespace kalvo {

App::App(engine::Engine& engine, AppConfig config)
    : m_context(std::make_unique<AppContext>(engine, std::move(config)))
{
    // Until the start sequence exists: a plain white screen with the app's name.
    auto& display = engine.display();
    auto& background = display.newRect(display.stage(), display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
    background.setFillColor(1, 1, 1);
    auto& title = display.newText(display.stage(), "Kalvo Player Pilot", display.centerX(), display.centerY(), "Roboto-Light", 18);
    title.setFillColor(40 / 255.0, 40 / 255.0, 40 / 255.0);
}

App::~App() = default;

}
