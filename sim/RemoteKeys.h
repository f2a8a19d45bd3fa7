#pragma once

// The computer's keyboard as the remote, in the desktop window: while the remote screen shows
// (no popup over it, no text field typed into), a mapped key is a finger on the remote's own key
// (down while the key is held, lifted with it), so it sends the same request with the same
// feedback and analytics as a tap. A key of another pad first touches that pad's tab.

#include "engine/core/Scheduler.h"
#include "engine/display/Geometry.h"

#include <SDL2/SDL_keycode.h>

#include <map>
#include <string>

namespace engine {
class DisplayObject;
class Engine;
}

namespace kalvo {
class App;
}

namespace sim {

class RemoteKeys {
public:
    RemoteKeys(kalvo::App& app, engine::Engine& engine);
    ~RemoteKeys();
    RemoteKeys(const RemoteKeys&) = delete;
    RemoteKeys& operator=(const RemoteKeys&) = delete;

    // A key went down (auto-repeats count as held) or up; true when the remote took it.
    bool keyDown(SDL_Keycode key, bool repeat);
    bool keyUp(SDL_Keycode key);

    // The mapping, one line a key, for --help.
    static std::string help();

    // One key of the computer and the remote's key it is (RemoteKeys.cpp holds the table).
    struct Mapping;

private:
    struct Held {
        int touchId = 0;
        engine::Point point;
        bool pressed = false;  // the finger is down (not still waiting for its pad)
        bool released = false; // the key came up while waiting
    };

    bool remoteShows() const;
    engine::DisplayObject* find(const Mapping& mapping) const;
    void press(SDL_Keycode key, const Mapping& mapping);
    void lift(SDL_Keycode key);

    kalvo::App& m_app;
    engine::Engine& m_engine;
    std::map<SDL_Keycode, Held> m_held;
    int m_nextTouch = 1000; // the mouse is finger 0
    engine::TimerHandle m_waitForPad;
};

}
