#include "app/scenes/customs/remote_content_rec.h"

#include "app/libs/AppContext.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/remote_pad.h"
#include "engine/Engine.h"

#include <cmath>

namespace kalvo::customs {

namespace {

constexpr double step = 80;
constexpr double recLeftOfMiddle = 120;
constexpr double reach = step + step / 2; // from ok to the far edge of play's or stop's touches

// Playback and recording: play, previous, next and stop around ok, record beside stop. The round
// keys' pictures overlap at their corners, so each takes the touches of one step around its
// middle only. Where the screen is too low for the pad between the bar's strips, it shrinks to
// their distance.
class RemoteContentRec final : public RemotePad {
public:
    explicit RemoteContentRec(AppContext& context)
        : RemotePad(context, { .grownScale = 1.1 })
    {
        auto& display = context.engine.display();
        const double x = display.centerX();
        const PadArea area = padArea(context);
        const auto [y, f] = fitPad(150 + (display.contentHeight() - 250) / 2, reach, reach, area.top, area.bottom);
        const double half = step / 2 * f;
        auto round = [&](const char* name, const char* picture, double dx, double dy) {
            addKey({ name, picture, 100 * f, 100 * f, x + dx * f, y + dy * f, [half](engine::Point p) { return std::abs(p.x) <= half && std::abs(p.y) <= half; } });
        };
        addKey({ "ok", "art/remote/multi/klawiatura-ok-center2.png", 50 * f, 50 * f, x, y });
        round("play_pause", "art/remote/rec/play-button.png", 0, -step);
        round("prev", "art/remote/rec/prev-button.png", -step, 0);
        round("next", "art/remote/rec/next-button.png", step, 0);
        round("stop", "art/remote/rec/stop-button.png", 0, step);
        round("rec", "art/remote/rec/rec-button2.png", -recLeftOfMiddle, step);
        context.analytics.logEvent("Remote_Rec");

        on(hook::autoStart, [this] {
            listenOnKeys();
            this->context.analytics.logEvent("Enter: Remote_Rec");
        });
    }
};

}

std::unique_ptr<View> newRemoteContentRec(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentRec>(context);
}

}
