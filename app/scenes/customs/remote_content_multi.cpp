#include "app/scenes/customs/remote_content_multi.h"

#include "app/libs/AppContext.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/remote_pad.h"
#include "engine/Engine.h"

namespace kalvo::customs {

namespace {

constexpr double okBelowCentre = 30;
constexpr double verticalStep = 70;
constexpr double sideStep = 80;
constexpr double petalHeight = 90;
constexpr double reach = verticalStep + petalHeight / 2; // from ok to the far edge of up or down

// The d-pad: ok in the middle, the four directions around it. Where the screen is too low for
// it between the bar's strips, it shrinks to their distance.
class RemoteContentMulti final : public RemotePad {
public:
    explicit RemoteContentMulti(AppContext& context)
        : RemotePad(context, { .grownScale = 1.1, .releasedByMove = true })
    {
        auto& display = context.engine.display();
        const double x = display.centerX();
        const PadArea area = padArea(context);
        const auto [y, f] = fitPad(display.centerY() + okBelowCentre, reach, reach, area.top, area.bottom);
        auto petal = [&](const char* name, const char* picture, double width, double dx, double dy) {
            addKey({ name, picture, width * f, petalHeight * f, x + dx * f, y + dy * f, petalShape(dx * f, dy * f) });
        };
        addKey({ "ok", "art/remote/multi/klawiatura-ok-center2.png", 50 * f, 50 * f, x, y });
        petal("up", "art/remote/multi/top120_v2.png", 90, 0, -verticalStep);
        petal("down", "art/remote/multi/bottom120_v2.png", 90, 0, verticalStep);
        petal("right", "art/remote/multi/right120_v2.png", 110, sideStep, 0);
        petal("left", "art/remote/multi/left120_v2.png", 110, -sideStep, 0);
        context.analytics.logEvent("Remote_Multi");

        on(hook::autoStart, [this] { listenOnKeys(); });
    }
};

}

std::unique_ptr<View> newRemoteContentMulti(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentMulti>(context);
}

}
