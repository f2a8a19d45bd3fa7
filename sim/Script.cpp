/*
 * Reads input scripts into a list of commands and plays that list against a ScriptTarget.
 * parseScript() looks up the first word of a line in commandTable(), checks the arguments and
 * fills a ScriptCommand; ScriptRunner then walks the list by index. Commands without a duration
 * run one after another inside runFrom(), while a timed one sets the runner's timer and returns,
 * and the callback carries on at the next index. A hold sets no timer and waits for release(). The
 * callbacks refer to commands by index or by reference, so the list must stay unchanged while it
 * plays.
 */
#include "sim/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace sim {

namespace {

using Kind = ScriptCommand::Kind;

// How many numbers each command takes, and which fields they fill.
struct Shape {
    Kind kind;
    int numbers; // x1 y1 [x2 y2] [ms] in this order, by command
};

// The std::less<> comparison lets find() take a string_view without making a std::string. A 0 also
// stands for commands whose argument is not a number, such as key or hold: parseScript() handles
// those before it counts numbers, so a new one needs its own branch there or its argument is
// refused.
const std::map<std::string, Shape, std::less<>>& commandTable()
{
    static const std::map<std::string, Shape, std::less<>> table {
        { "wait", { Kind::wait, 1 } },
        { "tap", { Kind::tap, 2 } },
        { "tap-on", { Kind::tapOn, 0 } },
        { "down", { Kind::down, 2 } },
        { "move", { Kind::move, 2 } },
        { "up", { Kind::up, 2 } },
        { "press", { Kind::press, 3 } },
        { "drag", { Kind::drag, 5 } },
        { "key", { Kind::key, 0 } },
        { "type", { Kind::type, 0 } },
        { "paste", { Kind::paste, 0 } },
        { "return", { Kind::submit, 0 } },
        { "suspend", { Kind::suspend, 0 } },
        { "resume", { Kind::resume, 0 } },
        { "screenshot", { Kind::screenshot, 0 } },
        { "network", { Kind::network, 0 } },
        { "alert", { Kind::alert, 0 } },
        { "hold", { Kind::hold, 0 } },
        { "quit", { Kind::quit, 0 } },
    };
    return table;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The '\r' goes too, so that files with Windows line ends read the same: "tap 1 2\r" would
    // otherwise end in the word "2\r", which number() refuses.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The whole word must be a number: "12px" stops at the p and is refused. from_chars also reads
// "inf" and "nan", which isfinite() turns away, so no coordinate or time can be one of them.
std::optional<double> number(std::string_view word)
{
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether `text` is well-formed UTF-8 (typed text goes into the app as it stands).
bool isUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
        // 0xE, so three. A continuation byte such as 0x80 matches none of the patterns and gives
        // 0, which is refused.
        const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

// A screenshot name is a plain file name: it may not reach outside the screenshots folder.
bool isPlainName(std::string_view name)
{
    // With '/' not among the characters allowed below and no leading dot, neither a path nor ".."
    // gets through. Names for hold and tap-on pass the same test.
    if (name.empty() || name.front() == '.' || name.size() > 200)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; });
}

// The characters of a UTF-8 text, each as its own text.
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> out;
    // A piece is one byte with the continuation bytes (10xxxxxx) after it: C3 A9 stays together as
    // one. n starts at 1, so the loop moves on whatever the byte is.
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}

ParsedScript parseScript(std::string_view text)
{
    Script script;
    int lineNumber = 0;
    size_t start = 0;
    auto fail = [&](std::string message) { return ParsedScript { std::nullopt, lineNumber, std::move(message) }; };
    // The end is included so that a last line without a newline is read: "wait 5" has size 6,
    // gives one line and sets start to 7. With a newline after it the size is 7 and one more,
    // empty line is read and skipped.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;

        const auto parts = words(line);
        const std::string_view name = parts.front();
        auto it = commandTable().find(name);
        if (it == commandTable().end())
            return fail("unknown command \"" + std::string(name) + "\"");
        ScriptCommand command;
        command.kind = it->second.kind;
        command.line = lineNumber;

        if (command.kind == Kind::type || command.kind == Kind::paste) {
            // The text is the rest of the line after one space, spaces inside it kept.
            std::string_view rest = line.substr(name.size());
            // The separator alone goes: "type" with two spaces and an a types " a". Blanks at the
            // end are already gone with trim(), so "type" followed by nothing but spaces has no
            // text.
            if (!rest.empty())
                rest.remove_prefix(1);
            if (rest.empty())
                return fail(std::string(name) + " needs a text");
            if (!isUtf8(rest))
                return fail(std::string(name) + ": the text is not UTF-8");
            command.text = std::string(rest);
            script.commands.push_back(std::move(command));
            continue;
        }
        if (command.kind == Kind::key) {
            if (parts.size() != 2)
                return fail("key takes one key name");
            if (parts[1] != "back" && parts[1] != "backspace")
                return fail("unknown key \"" + std::string(parts[1]) + "\" (known: back, backspace)");
            command.text = std::string(parts[1]);
            script.commands.push_back(std::move(command));
            continue;
        }
        if (command.kind == Kind::network) {
            if (parts.size() != 2 || (parts[1] != "wifi" && parts[1] != "mobile" && parts[1] != "none"))
                return fail("network takes wifi, mobile or none");
            command.text = std::string(parts[1]);
            script.commands.push_back(std::move(command));
            continue;
        }
        if (command.kind == Kind::alert) {
            const auto button = parts.size() == 2 ? number(parts[1]) : std::nullopt;
            // number() takes fractions, so 2.5 is refused by the floor() comparison. The lower
            // bound of 1 matters to the target, which uses button - 1 as an index.
            if (!button || *button < 1 || *button > 9 || *button != std::floor(*button))
                return fail("alert takes one button number, 1 to 9");
            command.button = static_cast<int>(*button);
            script.commands.push_back(std::move(command));
            continue;
        }
        if (command.kind == Kind::screenshot || command.kind == Kind::hold || command.kind == Kind::tapOn) {
            if (parts.size() != 2)
                return fail(std::string(name) + " takes one name");
            if (!isPlainName(parts[1]))
                return fail(std::string(name) + " name \"" + std::string(parts[1]) + "\" may hold only letters, digits, '-', '_' and '.'");
            command.text = std::string(parts[1]);
            script.commands.push_back(std::move(command));
            continue;
        }

        // From here on the arguments are plain numbers. The exact count is what makes the fixed
        // indexes into `values` below valid.
        const int wanted = it->second.numbers;
        if (static_cast<int>(parts.size()) - 1 != wanted)
            return fail(std::string(name) + " takes " + std::to_string(wanted) + (wanted == 1 ? " number" : " numbers") + ", not " + std::to_string(parts.size() - 1));
        std::vector<double> values;
        for (size_t i = 1; i < parts.size(); ++i) {
            auto value = number(parts[i]);
            if (!value)
                return fail("\"" + std::string(parts[i]) + "\" is not a number");
            values.push_back(*value);
        }
        switch (command.kind) {
        case Kind::wait:
            command.ms = values[0];
            break;
        case Kind::press:
            command.x1 = values[0];
            command.y1 = values[1];
            command.ms = values[2];
            break;
        case Kind::drag:
            command.x1 = values[0];
            command.y1 = values[1];
            command.x2 = values[2];
            command.y2 = values[3];
            command.ms = values[4];
            break;
        default:
            if (wanted == 2) {
                command.x1 = values[0];
                command.y1 = values[1];
            }
            break;
        }
        if (command.ms < 0)
            return fail("a time cannot be negative");
        if (command.ms > 24 * 3600 * 1000.0)
            return fail("a time of more than a day is surely a mistake");
        script.commands.push_back(std::move(command));
    }
    return { std::move(script), 0, {} };
}

ParsedScript loadScript(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return { std::nullopt, 0, "cannot read the script" };
    std::ostringstream text;
    text << in.rdbuf();
    return parseScript(text.str());
}

ScriptRunner::ScriptRunner(Script script, engine::Scheduler& scheduler, ScriptTarget& target)
    : m_script(std::move(script))
    , m_scheduler(scheduler)
    , m_target(target)
{
}

// The timer's callbacks hold `this`, so a pending one must not outlive the runner.
ScriptRunner::~ScriptRunner()
{
    m_stopped = true;
    m_timer.cancel();
}

void ScriptRunner::start()
{
    after(0, [this] { runFrom(0); });
}

void ScriptRunner::after(double ms, std::function<void()> then)
{
    m_timer = m_scheduler.after(ms, std::move(then));
}

// Runs commands from `index` until one needs time or a hold stops it. Timed commands return from
// here and their callback calls runFrom() again, so the loop never blocks and the app's own timers
// get their turns.
void ScriptRunner::runFrom(size_t index)
{
    for (size_t i = index; i < m_script.commands.size() && !m_stopped; ++i) {
        const ScriptCommand& c = m_script.commands[i];
        // Set before the command acts, because release() resumes from it after a hold and
        // isFinished() reads it.
        m_next = i + 1;
        switch (c.kind) {
        case Kind::wait:
            after(c.ms, [this, i] { runFrom(i + 1); });
            return;
        case Kind::tap:
            m_target.touch(engine::TouchPhase::began, c.x1, c.y1);
            after(engine::Scheduler::framePeriodMs, [this, i] {
                const auto& tap = m_script.commands[i];
                m_target.touch(engine::TouchPhase::ended, tap.x1, tap.y1);
                runFrom(i + 1);
            });
            return;
        case Kind::tapOn: {
            const auto at = m_target.placeOf(c.text);
            if (!at)
                break;
            // Kept so that the touch ends where it began even if the object moves in the meantime.
            m_tapAt = *at;
            m_target.touch(engine::TouchPhase::began, m_tapAt.x, m_tapAt.y);
            after(engine::Scheduler::framePeriodMs, [this, i] {
                m_target.touch(engine::TouchPhase::ended, m_tapAt.x, m_tapAt.y);
                runFrom(i + 1);
            });
            return;
        }
        case Kind::down: m_target.touch(engine::TouchPhase::began, c.x1, c.y1); break;
        case Kind::move: m_target.touch(engine::TouchPhase::moved, c.x1, c.y1); break;
        case Kind::up: m_target.touch(engine::TouchPhase::ended, c.x1, c.y1); break;
        case Kind::press:
            m_target.touch(engine::TouchPhase::began, c.x1, c.y1);
            after(c.ms, [this, i] {
                const auto& press = m_script.commands[i];
                m_target.touch(engine::TouchPhase::ended, press.x1, press.y1);
                runFrom(i + 1);
            });
            return;
        case Kind::drag: {
            m_target.touch(engine::TouchPhase::began, c.x1, c.y1);
            // A step is at most a frame long. Were the frame 16 ms, a 100 ms drag would take
            // ceil(6.25) = 7 steps of about 14.3 ms; a drag of 0 ms still takes one.
            const int steps = std::max(1, static_cast<int>(std::ceil(c.ms / engine::Scheduler::framePeriodMs)));
            after(c.ms / steps, [this, i, steps] { dragStep(m_script.commands[i], 1, steps, i + 1); });
            return;
        }
        case Kind::key: m_target.key(c.text); break;
        case Kind::type:
            // As typing does: one change per character.
            for (auto& character : characters(c.text))
                m_target.typeText(character);
            break;
        case Kind::paste: m_target.typeText(c.text); break;
        case Kind::submit: m_target.pressReturn(); break;
        case Kind::suspend: m_target.suspend(); break;
        case Kind::resume: m_target.resume(); break;
        case Kind::screenshot: m_target.screenshot(c.text); break;
        case Kind::network: m_target.setNetwork(c.text); break;
        case Kind::alert: m_target.pressAlert(c.button); break;
        case Kind::hold:
            // Set before the target is told, so that a release() from inside hold() is not
            // ignored.
            m_held = true;
            m_target.hold(c.text);
            return;
        case Kind::quit:
            // Past the end, so that nothing is left to resume. Returning here leaves onFinished
            // uncalled, as the target has been told to quit already.
            m_next = m_script.commands.size();
            m_target.quit();
            return;
        }
    }
    // Reached when the loop ran off the end, so the time of a last wait or drag has passed.
    // m_stopped goes first, which keeps onFinished to a single call.
    if (m_next >= m_script.commands.size() && !m_stopped && onFinished) {
        m_stopped = true;
        onFinished();
    }
}

void ScriptRunner::release()
{
    if (!m_held)
        return;
    m_held = false;
    // On the next turn, not inside whatever released it.
    after(0, [this] { runFrom(m_next); });
}

void ScriptRunner::dragStep(const ScriptCommand& c, int step, int steps, size_t resumeAt)
{
    // Dragging x from 0 to 100 in 4 steps moves to 25, 50, 75 and 100; the last step also lifts
    // the finger and goes on with the script.
    const double f = static_cast<double>(step) / steps;
    const double x = c.x1 + (c.x2 - c.x1) * f, y = c.y1 + (c.y2 - c.y1) * f;
    m_target.touch(engine::TouchPhase::moved, x, y);
    if (step < steps) {
        // `c` refers to an entry of m_script.commands, not to a local, so it still stands when the
        // timer fires.
        after(c.ms / steps, [this, &c, step, steps, resumeAt] { dragStep(c, step + 1, steps, resumeAt); });
        return;
    }
    m_target.touch(engine::TouchPhase::ended, c.x2, c.y2);
    runFrom(resumeAt);
}

}
