#include "app/scenes/customs/remote_content_multi.h"

#include "app/libs/AppContext.h"
#include "app/scenes/customs/remote_pad.h"
#include "engine/Engine.h"

namespace kalvo::customs {

namespace {

constexpr double okBelowCentre = 30;
constexpr double verticalStep = 70;
constexpr double sideStep = 80;

// The d-pad: ok in the middle, the four directions around it.
class RemoteContentMulti final : public RemotePad {
public:
    explicit RemoteContentMulti(AppContext& context)
        : RemotePad(context, { .grownScale = 1.1, .releasedByMove = true })
    {
        auto& display = context.engine.display();
        const double x = display.centerX();
        const double y = display.centerY() + okBelowCentre;
        addKey({ "ok", "art/remote/multi/klawiatura-ok-center2.png", 50, 50, x, y });
        addKey({ "up", "art/remote/multi/top120_v2.png", 90, 90, x, y - verticalStep });
        addKey({ "down", "art/remote/multi/bottom120_v2.png", 90, 90, x, y + verticalStep });
        addKey({ "right", "art/remote/multi/right120_v2.png", 110, 90, x + sideStep, y });
        addKey({ "left", "art/remote/multi/left120_v2.png", 110, 90, x - sideStep, y });
        context.analytics.logEvent("Remote_Multi");

        on(hook::autoStart, [this] { listenOnKeys(); });
        on(hook::autoClean, [] {});
    }
};

}

std::unique_ptr<View> newRemoteContentMulti(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentMulti>(context);
}

}
