#pragma once

#include "app/libs/AppContext.h"

#include <memory>

namespace kalvo {

class Core;

// The running app: made by the shell on a ready engine (content area set), it runs the start
// sequence at once and lives until the process ends.
class App {
public:
    App(engine::Engine& engine, AppConfig config);
    ~App();

    AppContext& context() { return *m_context; }
    Core& core() { return *m_core; }

private:
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<Core> m_core;
};

}
