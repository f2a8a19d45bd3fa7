#pragma once

// What the remote's four key pads share: a pad is a custom view whose keys are pictures named
// after the key text they send. A key grows while the finger is on it and sends on release.

#include "app/libs/core/View.h"
#include "engine/display/Image.h"
#include "engine/display/Shapes.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvo::customs {

struct PadKey {
    std::string name;  // the key text sent on release
    std::string image; // empty: an undrawn area that still takes touches
    double width = 0;
    double height = 0;
    double x = 0;
    double y = 0;
    std::function<bool(engine::Point)> hitShape = {}; // unset: the whole picture takes touches
};

// Where a pad goes whose keys reach `above` and `below` its centre (with their touch areas) in
// the area from `top` to `bottom`: at `centre` when it fits there; moved into the area when it
// fits elsewhere; otherwise scaled about its middle to the area's height.
struct PadFit {
    double centre;
    double scale;
};
PadFit fitPad(double centre, double above, double below, double top, double bottom);

// The touches of a d-pad petal whose centre lies (dx, dy) from the d-pad's: those within 45° of
// its own direction, so that the petals part along the diagonals as they are drawn.
std::function<bool(engine::Point)> petalShape(double dx, double dy);

class RemotePad : public View {
public:
    struct Options {
        double grownScale = 1.1;
        // The d-pad's rule: a finger that strays more than 10 points lets go of the key, which
        // then sends nothing, so that the touch may still become a swipe.
        bool releasedByMove = false;
    };

    RemotePad(AppContext& context, Options options);

    // Builds a key (its picture or undrawn area); it listens once the pad starts.
    engine::DisplayObject& addKey(const PadKey& key);
    // Starts listening on every key; pads call it from autoStart.
    void listenOnKeys();

    // What a released key does; by default it sends its name.
    std::function<void(const std::string& name)> onRelease;
    // Runs last after a release (click and focus done); it may replace the pad itself.
    std::function<void(const std::string& name)> afterRelease;

private:
    bool onTouch(engine::DisplayObject& key, const std::string& name, engine::TouchEvent& event);
    void scaleTo(engine::DisplayObject& key, double scale);

    Options m_options;
    struct Entry {
        engine::Weak<engine::DisplayObject> object;
        std::string name;
    };
    std::vector<Entry> m_keys;
};

// Sends a key to the box (nothing happens without a Box link). The answer, when asked for,
// reaches `view` only while it lives.
void sendRemoteKey(View& view, std::string_view key, std::function<void()> afterReply = {});

}
