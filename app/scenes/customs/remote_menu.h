#pragma once

// The remote's bottom bar (custom id "remote_menu"): standby, mute, full-screen and box-menu
// keys under the main menu; colour, back and volume keys with the volume read-out at the
// bottom. It shows the box's standby state and volume as the box reports them.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

#include <memory>

namespace kalvo::customs {

namespace remoteMenuOperation {
inline constexpr Operation<> resume { "resume" };
inline constexpr Operation<> readVolume { "readVolume" };
}

// Reads the box's standby state and volume again (the app came back to the foreground).
inline void resumeRemoteMenu(Director& director)
{
    director.fireCustom(customId::remoteMenu, remoteMenuOperation::resume);
}

// The part of the remote's screen between the bar's top strip and its bottom panel, in content
// units: where the key pads go.
struct PadArea {
    double top;
    double bottom;
};
PadArea padArea(const AppContext& context);

// Reads the box's volume again and shows it (a swipe changed it).
inline void readRemoteVolume(Director& director)
{
    director.fireCustom(customId::remoteMenu, remoteMenuOperation::readVolume);
}

std::unique_ptr<View> newRemoteMenu(AppContext& context, const Value& params);

}
