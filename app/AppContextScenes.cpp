// The context's construction, apart from the rest of the context (app/libs/AppContext.cpp): it
// gives the scene manager every scene module of the app, so it belongs with the scenes, above
// the toolkit, which uses the context but never builds one.

#include "app/libs/AppContext.h"

#include "app/libs/core/director.h"
#include "app/scenes/registry.h"

namespace kalvo {

AppContext::AppContext(engine::Engine& engine, AppConfig config)
    : engine(engine)
    , config(std::move(config))
    , print(engine.console(), DeviceProfile::debugBuild)
    , helper(engine.device())
    , settings(engine, print, this->config.contentServer)
    , css(helper.whatOs)
    , sprites(engine.display())
    , analytics(engine.analytics())
    , general { .stbIp = "", .stbIpWexil = this->config.stbIpWexil, .stbIpKalvo = this->config.stbIpKalvo }
    , director(std::make_unique<Director>(*this, appScenes()))
{
}

AppContext::~AppContext()
{
    director->removeAll();
}

}
