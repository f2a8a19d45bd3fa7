#include "app/scenes/customs/remote_content_rec.h"

#include "app/libs/AppContext.h"
#include "app/scenes/customs/remote_pad.h"
#include "engine/Engine.h"

namespace kalvo::customs {

namespace {

constexpr double step = 80;
constexpr double recLeftOfMiddle = 120;

// Playback and recording: play, previous, next and stop around ok, record beside stop.
class RemoteContentRec final : public RemotePad {
public:
    explicit RemoteContentRec(AppContext& context)
        : RemotePad(context, { .grownScale = 1.1 })
    {
        auto& display = context.engine.display();
        const double x = display.centerX();
        const double y = 150 + (display.contentHeight() - 250) / 2;
        addKey({ "ok", "art/remote/multi/klawiatura-ok-center2.png", 50, 50, x, y });
        addKey({ "play_pause", "art/remote/rec/play-button.png", 100, 100, x, y - step });
        addKey({ "prev", "art/remote/rec/prev-button.png", 100, 100, x - step, y });
        addKey({ "next", "art/remote/rec/next-button.png", 100, 100, x + step, y });
        addKey({ "stop", "art/remote/rec/stop-button.png", 100, 100, x, y + step });
        addKey({ "rec", "art/remote/rec/rec-button2.png", 100, 100, x - recLeftOfMiddle, y + step });
        context.analytics.logEvent("Remote_Rec");

        on(hook::autoStart, [this] {
            listenOnKeys();
            this->context.analytics.logEvent("Enter: Remote_Rec");
        });
        on(hook::autoClean, [] {});
    }
};

}

std::unique_ptr<View> newRemoteContentRec(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentRec>(context);
}

}
