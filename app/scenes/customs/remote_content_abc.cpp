#include "app/scenes/customs/remote_content_abc.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/remote_pad.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::customs {

namespace {

constexpr double columnStep = 80;
constexpr double maxPitch = 80;
constexpr double keySize = 60;
constexpr double okSize = 50;
constexpr double keyboardRightOfOk = 50;
constexpr const char* keyboardKey = "keyboard";
// Pictures 1 to 9 are the digits, then delete, 0 and the keyboard key.
constexpr const char* pictures[] = {
    "art/remote/abc/key-01.png",
    "art/remote/abc/key-02.png",
    "art/remote/abc/key-03.png",
    "art/remote/abc/key-04.png",
    "art/remote/abc/key-05.png",
    "art/remote/abc/key-06.png",
    "art/remote/abc/key-07.png",
    "art/remote/abc/key-08.png",
    "art/remote/abc/key-09.png",
    "art/remote/abc/key-10.png",
    "art/remote/abc/key-11.png",
    "art/remote/abc/key-12.png",
};

// The digit pad: three rows of digits, then delete, 0 and ok, and the key of the keyboard popup.
// Where the rows' pitch is less than a key, the four rows share the area between the bar's
// strips instead, each key as high as its row.
class RemoteContentAbc final : public RemotePad {
public:
    explicit RemoteContentAbc(AppContext& context)
        : RemotePad(context, { .grownScale = 1.3 })
    {
        const auto& profile = context.settings;
        const double middle = context.engine.display().centerX();
        double pitch = std::min(std::round(profile.middleHeight / 4) - 10, maxPitch);
        double firstRow = profile.spaceFromTop + 50 + 0.75 * pitch;
        if (pitch < keySize) {
            const PadArea area = padArea(context);
            pitch = (area.bottom - area.top) / 4;
            firstRow = area.top + pitch / 2;
        }
        const double key = std::min(keySize, pitch);
        const double ok = okSize * key / keySize;
        const double columns[] = { middle - columnStep, middle, middle + columnStep };
        for (int digit = 1; digit <= 9; ++digit)
            addKey({ std::to_string(digit), picture(digit), key, key, columns[(digit - 1) % 3], firstRow + pitch * ((digit - 1) / 3) });
        const double lastRow = firstRow + 3 * pitch;
        addKey({ "delete", picture(10), key, key, columns[0], lastRow });
        addKey({ "0", picture(11), key, key, columns[1], lastRow });
        addKey({ "ok", "art/remote/multi/klawiatura-ok-center2.png", ok, ok, columns[2], lastRow });
        // Its picture reaches over ok's corners: it takes the touches right of ok only.
        const double okEdge = ok / 2 - keyboardRightOfOk;
        addKey({ keyboardKey, picture(12), key, key, columns[2] + keyboardRightOfOk, lastRow, [okEdge](engine::Point p) { return p.x >= okEdge; } });
        context.analytics.logEvent("Enter: Remote_Abc");

        onRelease = [this](const std::string& name) {
            if (name != keyboardKey) {
                sendRemoteKey(*this, name);
                return;
            }
            this->context.director->openPopup({ .moduleName = module::keyboard, .nativeEffect = true });
        };
        on(hook::autoStart, [this] { listenOnKeys(); });
    }

private:
    static std::string picture(int number) { return pictures[number - 1]; }
};

}

std::unique_ptr<View> newRemoteContentAbc(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentAbc>(context);
}

}
