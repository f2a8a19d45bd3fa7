/*
 * Shows the remote's four tabs and asks the remote scene for the content that goes with the chosen
 * one. A touch on a tab and the updateMenu operation both end in select(), which redraws the whole
 * row before it requests the content, so exactly one name is lit.
 */
#include "app/scenes/customs/subMenu_remote.h"

#include "app/libs/AppContext.h"
#include "app/scenes/remote.h"
#include "engine/Engine.h"
#include "engine/display/Image.h"

#include <array>

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double topOffset = 70;
constexpr std::array tabs { "tv", "multi", "rec", "abc" };
// Paired with tabs by index.
constexpr std::array tabOffsets { -120.0, -40.0, 40.0, 120.0 };
constexpr const char* firstTab = "multi";

class SubMenuRemote final : public View {
public:
    explicit SubMenuRemote(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        const double y = topOffset + context.settings.statusBarHeight;
        for (size_t i = 0; i < tabs.size(); ++i) {
            const std::string name = tabs[i];
            // Only draws the first tab as lit; no content is requested until a touch or updateMenu
            // arrives.
            auto& tab = context.sprites.newSprite(*this, "remoteSubmenuSheet", "remoteSubmenuSequence", name + (name == firstTab ? "_1" : "_0"));
            tab.xScale = tab.yScale = 0.5;
            tab.x = display.centerX() + tabOffsets[i];
            tab.y = y;
            tab.name = name;
            m_tabs[i] = Weak<Sprite>(tab);
        }

        on(hook::autoStart, [this] { listen(); });
        on(subMenuRemoteOperation::updateMenu, [this] { select(firstTab); });
    }

private:
    void listen()
    {
        for (auto& weak : m_tabs) {
            if (Sprite* tab = weak.get()) {
                tab->touchListener = [this, name = tab->name](TouchEvent& event) {
                    // Switches at touch-down, and the other phases are merely taken.
                    if (event.phase == TouchPhase::began)
                        select(name);
                    return true;
                };
            }
        }
    }

    // Choosing the lit tab again still requests its content, which is how updateMenu brings back
    // the first tab's pad.
    void select(const std::string& name)
    {
        for (auto& weak : m_tabs) {
            if (Sprite* tab = weak.get())
                Sprites::show(*tab, tab->name + (tab->name == name ? "_1" : "_0"));
        }
        scenes::changeContent(*context.director, name);
    }

    std::array<Weak<Sprite>, tabs.size()> m_tabs;
};

}

std::unique_ptr<View> newSubMenuRemote(AppContext& context, const Value&)
{
    return std::make_unique<SubMenuRemote>(context);
}

}
