#pragma once

#include <string_view>

namespace engine {

class DisplayObject;

enum class TouchPhase { began, moved, ended, cancelled };

inline std::string_view phaseName(TouchPhase phase)
{
    switch (phase) {
    case TouchPhase::began: return "began";
    case TouchPhase::moved: return "moved";
    case TouchPhase::ended: return "ended";
    case TouchPhase::cancelled: return "cancelled";
    }
    return "";
}

// One phase of one finger, in content coordinates; `time` is monotonic ms.
struct TouchEvent {
    TouchPhase phase = TouchPhase::began;
    double x = 0;
    double y = 0;
    double xStart = 0;
    double yStart = 0;
    double time = 0;
    int id = 0;
    DisplayObject* target = nullptr; // the object whose listener receives the event
};

// A touch that ended near where it began.
struct TapEvent {
    double x = 0;
    double y = 0;
    int numTaps = 1;
    double time = 0;
    DisplayObject* target = nullptr;
};

}
