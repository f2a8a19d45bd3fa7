#pragma once

#include "engine/core/Scheduler.h"
#include "engine/display/Geometry.h"
#include "engine/input/Touch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One line of an input script. Coordinates are content units, times milliseconds.
struct ScriptCommand {
    enum class Kind { wait, tap, tapOn, down, move, up, press, drag, key, type, paste, submit, suspend, resume, screenshot, network, alert, hold, quit };
    Kind kind = Kind::wait;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double ms = 0;
    int button = 0;   // alert: which button, from 1
    std::string text; // key name, typed or pasted text, screenshot, object or hold name, network state
    int line = 0;
};

struct Script {
    std::vector<ScriptCommand> commands;
};

struct ParsedScript {
    std::optional<Script> script; // unset: the first bad line and why
    int errorLine = 0;
    std::string error;
};

// Reads a whole script; the first line that cannot be read makes it fail, so that nothing runs
// of a script with a mistake in it. Blank lines and lines starting with # are skipped.
ParsedScript parseScript(std::string_view text);
// Reads a script file; an unreadable file fails with line 0.
ParsedScript loadScript(const std::filesystem::path& file);

// What a script does to the running program; the shell sends it the same way as real input.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    virtual void touch(engine::TouchPhase phase, double x, double y) = 0;
    // The middle of the topmost shown object of that name (a key's name is the key it sends);
    // none, and the run counts a failure, when nothing of that name is shown.
    virtual std::optional<engine::Point> placeOf(const std::string& name) = 0;
    virtual void key(const std::string& name) = 0; // down, then up
    virtual void typeText(const std::string& text) = 0;
    virtual void pressReturn() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void screenshot(const std::string& name) = 0;
    virtual void setNetwork(const std::string& state) = 0; // wifi, mobile or none
    // Presses button `button` (from 1) of the topmost alert, as a tap on it would; with no alert
    // shown it does nothing, so a script can clear an alert that may or may not have come.
    virtual void pressAlert(int button) = 0;
    // The script stops until the runner's release(): a test outside does something meanwhile.
    virtual void hold(const std::string& name) = 0;
    virtual void quit() = 0;
};

// Plays a script in real time on the scheduler's timers, one command after another: a wait,
// a press or a drag holds the next command back for its time; a tap lifts one frame after it
// touched; a drag moves once a frame. Input thus arrives among the app's own timers and
// network replies, as a person's would.
class ScriptRunner {
public:
    ScriptRunner(Script script, engine::Scheduler& scheduler, ScriptTarget& target);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Starts with the first command on the next turn of the loop.
    void start();
    bool isFinished() const { return m_next >= m_script.commands.size() && !m_timer.isActive() && !m_held; }
    bool isHeld() const { return m_held; }
    // Goes on after a hold; does nothing while not held.
    void release();
    // Called after the last command has run.
    std::function<void()> onFinished;

private:
    void runFrom(size_t index);
    void after(double ms, std::function<void()> then);
    void dragStep(const ScriptCommand& command, int step, int steps, size_t resumeAt);

    Script m_script;
    engine::Scheduler& m_scheduler;
    engine::Point m_tapAt; // where tap-on touched
    ScriptTarget& m_target;
    size_t m_next = 0;
    engine::TimerHandle m_timer;
    bool m_stopped = false;
    bool m_held = false;
};

}
