/*
 * Lays out a remote page with two picture keys for changing channel on the right and two text
 * areas, "ok" and "guide", on the left. The constructor places everything around one line slightly
 * below the screen's centre and registers the keys with the RemotePad base. Listening for touches
 * starts only at autoStart, and releasing one of the left areas also updates the menu.
 */
#include "app/scenes/customs/remote_content_tv.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/extend.h"
#include "app/scenes/customs/remote_menu.h"
#include "app/scenes/customs/remote_pad.h"
#include "app/scenes/customs/subMenu_remote.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::customs {

namespace {

constexpr double labelRightOfMiddle = 80;
constexpr double labelBelowCentre = 30;
constexpr double areaLeftOfMiddle = 80;
constexpr double dividerBelowTop = 52;

// Channel up and down on the right half; "info" (ok) and "epg" (guide) on the left, their areas
// ending at the bar's strips.
class RemoteContentTv final : public RemotePad {
public:
    explicit RemoteContentTv(AppContext& context)
        : RemotePad(context, { .grownScale = 1.1 })
    {
        auto& display = context.engine.display();
        const auto& profile = context.settings;
        const double middle = display.centerX();
        const double labelY = display.centerY() + labelBelowCentre;
        const double quarter = std::round(profile.middleHeight * 0.25);
        const double half = std::round(profile.middleHeight * 0.5);
        const double areaX = middle - areaLeftOfMiddle;
        const double channelX = middle + labelRightOfMiddle;

        addKey({ "channel_up", "art/remote/tv/btn_channelUp.png", 80, 80, channelX, labelY - quarter });
        addKey({ "channel_down", "art/remote/tv/btn_channelDown.png", 80, 80, channelX, labelY + quarter });
        const PadArea area = padArea(context);
        // The two areas meet at labelY and are cut where they would pass the pad area. With labelY
        // 270 and middleHeight 300, ok would start at 270 - 75 - 75 = 120; if area.top is 140 it
        // starts there, 130 high and centred at 205.
        const double okTop = std::max(labelY - quarter - half / 2, area.top);
        const double guideBottom = std::min(labelY + quarter + half / 2, area.bottom);
        // These keys have no picture; the texts added below mark them.
        addKey({ "ok", "", 150, labelY - okTop, areaX, (okTop + labelY) / 2 });
        addKey({ "guide", "", 140, guideBottom - labelY, areaX, (labelY + guideBottom) / 2 });

        auto hairline = [&](double x1, double y1, double x2, double y2) {
            auto& line = display.newLine(*this, x1, y1, x2, y2);
            line.setFillColor(0.6, 0.6, 0.6);
        };
        const double top = profile.spaceFromTop + dividerBelowTop;
        hairline(middle, top, middle, top + profile.middleHeight);
        hairline(0, labelY, middle, labelY);

        const TextStyle style = context.css["remote_tv"];
        newText(context, this, std::string(context.strings["remote_tv_channel"]), channelX, labelY, style);
        newText(context, this, std::string(context.strings["remote_tv_info"]), areaX, labelY - quarter, style);
        newText(context, this, std::string(context.strings["remote_tv_programtv"]), areaX, labelY + quarter, style);

        // The member is reached through this because the constructor's parameter of the same name
        // is not captured and the handler outlives the constructor.
        afterRelease = [this](const std::string& name) {
            if (name == "ok" || name == "guide")
                updateMenu(*this->context.director);
        };
        on(hook::autoStart, [this] {
            listenOnKeys();
            this->context.analytics.logEvent("Enter: Remote_Tv");
        });
    }
};

}

std::unique_ptr<View> newRemoteContentTv(AppContext& context, const Value&)
{
    return std::make_unique<RemoteContentTv>(context);
}

}
