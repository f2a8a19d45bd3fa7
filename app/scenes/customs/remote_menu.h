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
}

// Reads the box's standby state and volume again (the app came back to the foreground).
inline void resumeRemoteMenu(Director& director)
{
    director.fireCustom(customId::remoteMenu, remoteMenuOperation::resume);
}

std::unique_ptr<View> newRemoteMenu(AppContext& context, const Value& params);

}
