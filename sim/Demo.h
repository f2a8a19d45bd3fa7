#pragma once

#include "engine/Engine.h"

#include <memory>
#include <string>

namespace sim {

// The engine's demo scene (kalvo-pilot --demo): pictures scaled, turned, faded and tinted, a
// sprite, shapes with gradient outlines, a clipping container, lines, Polish texts in the
// app's fonts, a text field, an alert and the activity indicator. Its pictures are drawn
// here and written into the temporary folder, so it needs no files of its own.
class Demo {
public:
    explicit Demo(engine::Engine& engine);
    // Takes down everything it built: views, timers, frame listener, key listener.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // The field's last reported change, as the demo shows it.
    const std::string& lastInput() const { return m_lastInput; }

private:
    void build();
    void writePictures();
    void animate(double frameTime);
    engine::Group& button(engine::Group& parent, double x, double y, double width, const std::string& label, std::function<void()> onRelease);
    bool onKey(const engine::KeyEvent& key);

    engine::Engine& m_engine;
    engine::Weak<engine::Group> m_root;
    engine::Weak<engine::Image> m_spinning;
    engine::Weak<engine::Group> m_strip;
    engine::Weak<engine::Text> m_inputLabel;
    engine::Weak<engine::Sprite> m_sprite;
    engine::FrameSubscription m_frames;
    engine::TimerHandle m_indicatorOff;
    std::string m_lastInput;
    double m_startMs = 0;
    bool m_exitAsked = false;
};

}
