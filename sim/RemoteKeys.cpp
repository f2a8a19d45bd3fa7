/*
 * Turns key events of the computer into touches on the remote's on-screen keys. keyDown() looks
 * the key up in a fixed table, finds the display object of that name and begins a touch at its
 * centre; keyUp() ends the touch at the same point. When the key's pad is not showing, keyDown()
 * taps the pad's tab and a timer finishes the press a little later. m_held ties the events
 * together: a key has an entry there from being taken until its finger is lifted or its wait is
 * given up.
 */
#include "sim/RemoteKeys.h"

#include "app/App.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

#include <array>
#include <iomanip>
#include <sstream>

namespace sim {

namespace {

// Where a remote key lives: on a pad (shown first through its tab), on whichever pad shows, or
// on the bottom bar.
enum class Place { pad,
    currentPad,
    bar };

}

struct RemoteKeys::Mapping {
    SDL_Keycode key;
    const char* label; // as --help names it; null: listed with the key before it
    const char* remoteKey;
    Place place;
    const char* tab = nullptr;      // Place::pad: the tab of the pad
    const char* listedAs = nullptr; // --help's word for the remote key, when not its own
};

namespace {

using Mapping = RemoteKeys::Mapping;

// A key code should stand here once, as mappingOf() takes the first match. An entry with a null
// label belongs directly after the one whose label covers it. The table has static lifetime, so
// the timer in keyDown() can keep a pointer into it.
constexpr std::array mappings {
    Mapping { SDLK_UP, "Up", "up", Place::pad, "multi" },
    Mapping { SDLK_DOWN, "Down", "down", Place::pad, "multi" },
    Mapping { SDLK_LEFT, "Left", "left", Place::pad, "multi" },
    Mapping { SDLK_RIGHT, "Right", "right", Place::pad, "multi" },
    Mapping { SDLK_RETURN, "Enter, keypad Enter", "ok", Place::currentPad },
    Mapping { SDLK_KP_ENTER, nullptr, "ok", Place::currentPad },
    Mapping { SDLK_0, "0 to 9, keypad 0 to 9", "0", Place::pad, "abc", "the digit" },
    Mapping { SDLK_1, nullptr, "1", Place::pad, "abc" },
    Mapping { SDLK_2, nullptr, "2", Place::pad, "abc" },
    Mapping { SDLK_3, nullptr, "3", Place::pad, "abc" },
    Mapping { SDLK_4, nullptr, "4", Place::pad, "abc" },
    Mapping { SDLK_5, nullptr, "5", Place::pad, "abc" },
    Mapping { SDLK_6, nullptr, "6", Place::pad, "abc" },
    Mapping { SDLK_7, nullptr, "7", Place::pad, "abc" },
    Mapping { SDLK_8, nullptr, "8", Place::pad, "abc" },
    Mapping { SDLK_9, nullptr, "9", Place::pad, "abc" },
    Mapping { SDLK_KP_0, nullptr, "0", Place::pad, "abc" },
    Mapping { SDLK_KP_1, nullptr, "1", Place::pad, "abc" },
    Mapping { SDLK_KP_2, nullptr, "2", Place::pad, "abc" },
    Mapping { SDLK_KP_3, nullptr, "3", Place::pad, "abc" },
    Mapping { SDLK_KP_4, nullptr, "4", Place::pad, "abc" },
    Mapping { SDLK_KP_5, nullptr, "5", Place::pad, "abc" },
    Mapping { SDLK_KP_6, nullptr, "6", Place::pad, "abc" },
    Mapping { SDLK_KP_7, nullptr, "7", Place::pad, "abc" },
    Mapping { SDLK_KP_8, nullptr, "8", Place::pad, "abc" },
    Mapping { SDLK_KP_9, nullptr, "9", Place::pad, "abc" },
    Mapping { SDLK_BACKSPACE, "Backspace", "back", Place::bar },
    Mapping { SDLK_PLUS, "+ (=), keypad +, Volume Up", "volume_up", Place::bar },
    Mapping { SDLK_EQUALS, nullptr, "volume_up", Place::bar },
    Mapping { SDLK_KP_PLUS, nullptr, "volume_up", Place::bar },
    Mapping { SDLK_VOLUMEUP, nullptr, "volume_up", Place::bar },
    Mapping { SDLK_MINUS, "-, keypad -, Volume Down", "volume_down", Place::bar },
    Mapping { SDLK_KP_MINUS, nullptr, "volume_down", Place::bar },
    Mapping { SDLK_VOLUMEDOWN, nullptr, "volume_down", Place::bar },
    Mapping { SDLK_MUTE, "Mute (the keyboard's own)", "mute", Place::bar },
    Mapping { SDLK_AUDIOMUTE, nullptr, "mute", Place::bar },
    Mapping { SDLK_PAGEUP, "Page Up", "channel_up", Place::pad, "tv" },
    Mapping { SDLK_PAGEDOWN, "Page Down", "channel_down", Place::pad, "tv" },
};

const Mapping* mappingOf(SDL_Keycode key)
{
    for (const Mapping& mapping : mappings) {
        if (mapping.key == key)
            return &mapping;
    }
    return nullptr;
}

engine::DisplayObject* childNamed(kalvo::View* view, std::string_view name)
{
    if (!view)
        return nullptr;
    for (auto& child : view->children()) {
        if (child->name == name)
            return child.get();
    }
    return nullptr;
}

engine::Point centreOf(const engine::DisplayObject& object)
{
    const engine::Bounds b = object.contentBounds();
    return { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
}

// The pad a new tab builds starts listening 1 ms later; a frame is ample.
constexpr double padStartMs = 20;

}

RemoteKeys::RemoteKeys(kalvo::App& app, engine::Engine& engine)
    : m_app(app)
    , m_engine(engine)
{
}

RemoteKeys::~RemoteKeys()
{
    m_waitForPad.cancel();
}

// Pads the label to 28 columns; setw holds for one output, so it is set anew for each line. Up
// gives "up (the multi pad)", while 0 to 9 gives "the digit (the abc pad)" through listedAs.
std::string RemoteKeys::help()
{
    std::ostringstream out;
    for (const Mapping& mapping : mappings)
        if (mapping.label)
            out << "  " << std::left << std::setw(28) << mapping.label << " " << (mapping.listedAs ? mapping.listedAs : mapping.remoteKey) << (mapping.tab ? std::string(" (the ") + mapping.tab + " pad)" : mapping.place == Place::bar ? " (the bottom bar)"
                                                                                                                                                                                                                                         : " (the pad showing)")
                << "\n";
    return out.str();
}

// A native alert counts as well as a popup. With a text field focused the keys must go to the
// field, or typing a digit would press the remote.
bool RemoteKeys::remoteShows() const
{
    auto& director = *m_app.context().director;
    return director.currentSceneName() == kalvo::module::remote && director.popupCount() == 0 && !m_engine.native().keyboardFocus() && m_engine.native().alerts().empty();
}

engine::DisplayObject* RemoteKeys::find(const Mapping& mapping) const
{
    auto& director = *m_app.context().director;
    if (mapping.place == Place::bar)
        return childNamed(director.customView(kalvo::customId::remoteMenu), mapping.remoteKey);
    return childNamed(director.customView(kalvo::customId::remoteScenes), mapping.remoteKey);
}

bool RemoteKeys::keyDown(SDL_Keycode key, bool repeat)
{
    const Mapping* mapping = mappingOf(key);
    if (!mapping)
        return false;
    // Asked before remoteShows(), so that auto-repeats of a key already taken stay taken even when
    // a popup has opened since.
    if (m_held.contains(key))
        return true; // held: the finger stays down
    if (repeat || !remoteShows())
        return false;
    m_held[key] = Held { .touchId = m_nextTouch++ };
    m_engine.console().write("kalvo-pilot: a key of the computer is the remote's " + std::string(mapping->remoteKey));
    if (find(*mapping)) {
        press(key, *mapping);
        return true;
    }
    // Another pad's key: its tab first, as a finger would, then the key once the pad listens.
    engine::DisplayObject* tab = mapping->tab ? childNamed(m_app.context().director->customView(kalvo::customId::subMenu), mapping->tab) : nullptr;
    // No tab to touch: the key is dropped but still counts as taken. With its entry gone, the
    // keyUp() that follows returns false.
    if (!tab) {
        m_held.erase(key);
        return true;
    }
    const engine::Point at = centreOf(*tab);
    // The tab's tap gets a finger of its own, since the key's touch id is reserved for the press
    // to come: the first key takes 1000 and this tap 1001.
    const int finger = m_nextTouch++;
    m_engine.touch(engine::TouchPhase::began, at.x, at.y, finger);
    m_engine.touch(engine::TouchPhase::ended, at.x, at.y, finger);
    // One pad at a time: a key still waiting for an earlier pad gives up.
    m_waitForPad.cancel();
    // Entries already pressed stay, because their fingers are still down and need their keyUp().
    std::erase_if(m_held, [key](const auto& entry) { return entry.first != key && !entry.second.pressed; });
    m_waitForPad = m_engine.scheduler().after(padStartMs, [this, key, mapping] {
        auto it = m_held.find(key);
        if (it == m_held.end())
            return;
        // The pad may lack the key, or something may have covered the remote during the wait, so
        // both are checked again before press() relies on find().
        if (!find(*mapping) || !remoteShows()) {
            m_held.erase(it);
            return;
        }
        press(key, *mapping);
        // A quick tap on the keyboard can end before the pad is ready; the touch then begins and
        // ends here at once.
        if (m_held[key].released)
            lift(key);
    });
    return true;
}

// Does not ask remoteShows(): a finger put down earlier must be lifted even if the remote has been
// covered since.
bool RemoteKeys::keyUp(SDL_Keycode key)
{
    auto it = m_held.find(key);
    if (it == m_held.end())
        return false;
    if (!it->second.pressed) {
        it->second.released = true; // lifted as soon as it is down
        return true;
    }
    lift(key);
    return true;
}

// find(mapping) must not be null here; both callers check it first. The point is kept so that
// lift() ends the touch where it began.
void RemoteKeys::press(SDL_Keycode key, const Mapping& mapping)
{
    Held& held = m_held[key];
    held.point = centreOf(*find(mapping));
    held.pressed = true;
    m_engine.touch(engine::TouchPhase::began, held.point.x, held.point.y, held.touchId);
}

void RemoteKeys::lift(SDL_Keycode key)
{
    auto it = m_held.find(key);
    if (it == m_held.end())
        return;
    // Copied before the erase, which ends the entry's life, and erased before the touch, so the
    // key is no longer held while the app reacts.
    const Held held = it->second;
    m_held.erase(it);
    m_engine.touch(engine::TouchPhase::ended, held.point.x, held.point.y, held.touchId);
}

}
