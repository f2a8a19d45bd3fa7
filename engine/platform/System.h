#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class SystemEvent { applicationStart, applicationSuspend, applicationResume, applicationExit };

enum class KeyPhase { down, up };

struct KeyEvent {
    std::string keyName; // "back", ...
    KeyPhase phase = KeyPhase::down;
};

// Lifecycle, hardware keys, status bar, the browser and ending the app.
class System {
public:
    // Single listeners; the key listener returns true when it handled the key.
    std::function<void(SystemEvent)> onSystemEvent;
    std::function<bool(const KeyEvent&)> onKey;

    void post(SystemEvent event)
    {
        if (onSystemEvent)
            onSystemEvent(event);
    }
    // Returns whether the app handled the key (otherwise the platform acts on it).
    bool postKey(const KeyEvent& event) { return onKey ? onKey(event) : false; }

    // Ends the app after the current event.
    void exitApp() { exitRequested = true; }
    bool exitRequested = false;

    // Opening an address in the system's browser; recorded here, opened by the shell if it wants.
    void openUrl(const std::string& url)
    {
        openedUrls.push_back(url);
        if (onOpenUrl)
            onOpenUrl(url);
    }
    std::vector<std::string> openedUrls;
    std::function<void(const std::string&)> onOpenUrl;

    // Status bar: shown or hidden; its height in content units while shown.
    bool statusBarVisible = false;
    double statusBarContentHeight = 0;
};

}
