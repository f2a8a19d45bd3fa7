#include "app/App.h"

#include "app/core.h"
#include "app/libs/core/director.h"
#include "app/main.h"

namespace kalvo {

App::App(engine::Engine& engine, AppConfig config)
    : m_context(std::make_unique<AppContext>(engine, std::move(config)))
    , m_core(startApp(*m_context))
{
}

App::~App()
{
    // Views are cleaned up while the layers and the context they use still exist.
    m_context->director->removeAll();
    m_core.reset();
    m_context.reset();
}

}
