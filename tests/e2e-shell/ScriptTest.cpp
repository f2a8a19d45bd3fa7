/*
 * Checks the script language in two halves: text is parsed into a list of commands, or into the
 * first mistake with its line, and a ScriptRunner then plays such a list on a scheduler. The
 * running tests use the test engine's clock, which moves only through advance, so every expected
 * time is exact. A recording target takes the device's place and logs each call with the clock's
 * time. The runner calls that target while the clock advances, so the target is declared first and
 * outlives the runner.
 */
#include "engine/testing/TestEngine.h"
#include "sim/Script.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace sim;
using Kind = ScriptCommand::Kind;

TEST(ScriptTest, EveryCommandIsReadWithItsArguments)
{
    // Seventeen lines give fifteen commands: the comment and the blank line yield none. The CRLF
    // after "down 1 2" and the spaces around "up 5 6" must not disturb the reading.
    auto parsed = parseScript("# a comment\n"
                              "\n"
                              "wait 250\n"
                              "tap 10 20.5\n"
                              "down 1 2\r\n"
                              "move 3 4\n"
                              "  up 5 6  \n"
                              "press 7 8 900\n"
                              "drag 10 400 10 100 300\n"
                              "key back\n"
                              "type Zażółć gęślą jaźń # not a comment\n"
                              "paste 192.168.0.10\n"
                              "return\n"
                              "suspend\n"
                              "resume\n"
                              "screenshot remote-1\n"
                              "quit\n");
    // Stops the test here on failure, because the next line dereferences the optional script.
    ASSERT_TRUE(parsed.script) << parsed.errorLine << ": " << parsed.error;
    const auto& c = parsed.script->commands;
    ASSERT_EQ(c.size(), 15u);
    EXPECT_EQ(c[0].kind, Kind::wait);
    EXPECT_EQ(c[0].ms, 250);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].kind, Kind::tap);
    EXPECT_EQ(c[1].y1, 20.5);
    EXPECT_EQ(c[4].kind, Kind::up);
    EXPECT_EQ(c[4].x1, 5);
    EXPECT_EQ(c[5].kind, Kind::press);
    EXPECT_EQ(c[5].ms, 900);
    EXPECT_EQ(c[6].kind, Kind::drag);
    EXPECT_EQ(c[6].y2, 100);
    EXPECT_EQ(c[6].ms, 300);
    EXPECT_EQ(c[7].text, "back");
    // The rest of the line is the text as it stands: a # after "type" opens no comment.
    EXPECT_EQ(c[8].text, "Zażółć gęślą jaźń # not a comment");
    EXPECT_EQ(c[9].kind, Kind::paste);
    // The word "return" in a script is read as the kind submit.
    EXPECT_EQ(c[10].kind, Kind::submit);
    EXPECT_EQ(c[13].text, "remote-1");
    EXPECT_EQ(c[14].kind, Kind::quit);
    // The text field's backspace is a key of its own, beside the phone's back key.
    auto backspace = parseScript("key backspace\n");
    ASSERT_TRUE(backspace.script) << backspace.error;
    EXPECT_EQ(backspace.script->commands.at(0).text, "backspace");
}

TEST(ScriptTest, TheFirstUnreadableLineIsReportedByItsNumber)
{
    const std::vector<std::tuple<std::string, int, std::string>> cases {
        { "wait 10\ntapp 1 2\n", 2, "unknown command \"tapp\"" },
        { "tap 1\n", 1, "tap takes 2 numbers, not 1" },
        { "# ok\n\nwait ten\n", 3, "\"ten\" is not a number" },
        { "press 1 2 -5\n", 1, "cannot be negative" },
        { "wait 1e400\n", 1, "is not a number" },
        { "drag 1 2 3 4\n", 1, "drag takes 5 numbers" },
        { "key home\n", 1, "unknown key \"home\"" },
        { "type\n", 1, "type needs a text" },
        { "type \xC5\n", 1, "not UTF-8" },
        { "screenshot ../../etc/passwd\n", 1, "may hold only" },
        { "screenshot a b\n", 1, "one name" },
        { "quit now\n", 1, "quit takes 0 numbers" },
        { "wait 1\nwait 2\nwait 3\nbogus\nwait 4 5\n", 4, "unknown command" },
    };
    for (auto& [text, line, message] : cases) {
        auto parsed = parseScript(text);
        EXPECT_FALSE(parsed.script) << text;
        EXPECT_EQ(parsed.errorLine, line) << text;
        EXPECT_NE(parsed.error.find(message), std::string::npos) << parsed.error;
    }
    // A file that cannot be read has no line to blame. Its errorLine is 0, which no real line can
    // have, since they count from 1.
    auto missing = loadScript("/no/such/script.txt");
    EXPECT_FALSE(missing.script);
    EXPECT_EQ(missing.errorLine, 0);
}

namespace {

// Records what a script does, stamped with the virtual time.
struct Recorder final : ScriptTarget {
    engine::TestEngine& t;
    std::vector<std::string> log;
    explicit Recorder(engine::TestEngine& t) : t(t) {}
    void note(const std::string& what)
    {
        // The stream's default formatting rounds to six significant digits. Expected times must be
        // written through a stream too, or a fractional frame period would not match as text.
        std::ostringstream line;
        line << t.clock().nowMs() << " " << what;
        log.push_back(line.str());
    }
    void touch(engine::TouchPhase phase, double x, double y) override
    {
        std::ostringstream what;
        what << phaseName(phase) << " " << x << " " << y;
        note(what.str());
    }
    std::optional<engine::Point> placeOf(const std::string& name) override
    {
        // The lookup is logged even when it finds nothing, so a test sees both that the runner
        // asked and that no touch followed. Only "ok" has a place.
        note("place of " + name);
        return name == "ok" ? std::optional(engine::Point { 7, 8 }) : std::nullopt;
    }
    void key(const std::string& name) override { note("key " + name); }
    void typeText(const std::string& text) override { note("text " + text); }
    void pressReturn() override { note("return"); }
    void suspend() override { note("suspend"); }
    void resume() override { note("resume"); }
    void screenshot(const std::string& name) override { note("screenshot " + name); }
    void setNetwork(const std::string& state) override { note("network " + state); }
    void pressAlert(int button) override { note("alert " + std::to_string(button)); }
    void hold(const std::string& name) override { note("hold " + name); }
    void quit() override { note("quit"); }
};

}

TEST(ScriptTest, CommandsRunOneAfterAnotherInTime)
{
    engine::TestEngine t;
    Recorder target(t);
    auto parsed = parseScript("tap 1 2\nwait 100\ntype żó\npaste ab\nreturn\npress 3 4 500\ndrag 0 0 0 50 50\nkey back\nsuspend\nresume\nscreenshot s\n");
    ASSERT_TRUE(parsed.script);
    ScriptRunner runner(*parsed.script, t->scheduler(), target);
    bool finished = false;
    runner.onFinished = [&] { finished = true; };
    runner.start();
    EXPECT_TRUE(target.log.empty()); // nothing before the loop turns
    // More than the script needs: one frame for the tap, then 100, 500 and 50 ms for the wait, the
    // press and the drag.
    t.advance(2000);
    const double f = engine::Scheduler::framePeriodMs;
    std::vector<std::string> expected;
    auto at = [](double ms, const std::string& what) {
        std::ostringstream line;
        line << ms << " " << what;
        return line.str();
    };
    // The tap lasts one frame and the wait adds 100 ms. Text, paste and return take no time, so
    // they share this stamp with the start of the press.
    const double typed = f + 100;
    expected = {
        at(0, "began 1 2"),
        at(f, "ended 1 2"),
        at(typed, "text ż"),
        at(typed, "text ó"), // one change per character
        at(typed, "text ab"),  // a paste is one change
        at(typed, "return"),
        at(typed, "began 3 4"),
        at(typed + 500, "ended 3 4"),
        at(typed + 500, "began 0 0"),
    };
    // The loop below indexes the log by the expected entries, and the drag's moves must still
    // follow them.
    ASSERT_GT(target.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(target.log[i], expected[i]) << i;
    // The drag moves once a frame for 50 ms, then lifts where it ends.
    size_t i = expected.size();
    int moves = 0;
    while (i < target.log.size() && target.log[i].find("moved") != std::string::npos)
        ++moves, ++i;
    EXPECT_EQ(moves, 3);
    // True when at least four entries are left from i on, which covers log[i] and log[i + 1]. Five
    // are due: the drag's end, key back, suspend, resume and the screenshot.
    ASSERT_LT(i + 4, target.log.size() + 1);
    EXPECT_NE(target.log[i].find("ended 0 50"), std::string::npos) << target.log[i];
    EXPECT_NE(target.log[i + 1].find("key back"), std::string::npos);
    EXPECT_NE(target.log.back().find("screenshot s"), std::string::npos);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(runner.isFinished());
}

TEST(ScriptTest, TapOnTapsWhereTheNamedObjectIsAndGoesOnWhenNothingIsThere)
{
    engine::TestEngine t;
    Recorder target(t);
    auto parsed = parseScript("tap-on ok\ntap-on nothing\nkey back\n");
    ASSERT_TRUE(parsed.script) << parsed.error;
    ScriptRunner runner(*parsed.script, t->scheduler(), target);
    runner.start();
    t.advance(100);
    std::ostringstream frame;
    frame << engine::Scheduler::framePeriodMs;
    const std::string f = frame.str();
    // The first tap-on asks for the place at 0, touches it and lifts one frame later. The second
    // gets no place, sends no touch and takes no time, so the back key carries the same stamp.
    EXPECT_EQ(target.log, (std::vector<std::string> { "0 place of ok", "0 began 7 8", f + " ended 7 8", f + " place of nothing", f + " key back" }));
    EXPECT_FALSE(parseScript("tap-on\n").script);
    EXPECT_FALSE(parseScript("tap-on ../x\n").script);
}

TEST(ScriptTest, QuitEndsTheScriptAndAStoppedRunnerDoesNothingMore)
{
    engine::TestEngine t;
    Recorder target(t);
    auto parsed = parseScript("quit\ntap 1 1\n");
    ASSERT_TRUE(parsed.script);
    bool finished = false;
    {
        ScriptRunner runner(*parsed.script, t->scheduler(), target);
        runner.onFinished = [&] { finished = true; };
        runner.start();
        t.advance(100);
        EXPECT_EQ(target.log, (std::vector<std::string> { "0 quit" }));
        // Quitting is not the same as running off the end: the tap after quit stays undone and
        // onFinished is not called.
        EXPECT_FALSE(finished);
    }
    auto waiting = parseScript("wait 1000\ntap 1 1\n");
    {
        ScriptRunner runner(*waiting.script, t->scheduler(), target);
        runner.start();
        t.advance(10);
    } // destroyed while waiting: its timer goes with it
    // Goes past the 1000 ms at which the wait would have ended. A timer that outlived its runner
    // would tap now and add a second entry beside the "0 quit" of the first half.
    t.advance(2000);
    EXPECT_EQ(target.log.size(), 1u);
}

// A hold stops the script until it is released, however long that takes; release while not
// held does nothing.
TEST(ScriptTest, AHoldWaitsForItsReleaseAndNetworkStatesAreNamed)
{
    engine::TestEngine t;
    Recorder target(t);
    auto parsed = parseScript("network mobile\nhold fault-on\nnetwork wifi\nhold x\n");
    ASSERT_TRUE(parsed.script) << parsed.error;
    ScriptRunner runner(*parsed.script, t->scheduler(), target);
    bool finished = false;
    runner.onFinished = [&] { finished = true; };
    // An early release must not be stored up, or the first hold below would let the script
    // straight through.
    runner.release();
    runner.start();
    t.advance(5000);
    EXPECT_EQ(target.log, (std::vector<std::string> { "0 network mobile", "0 hold fault-on" }));
    EXPECT_TRUE(runner.isHeld());
    EXPECT_FALSE(runner.isFinished());
    runner.release();
    EXPECT_EQ(target.log.size(), 2u); // not inside the release itself
    t.advance(100);
    // The script goes on from the moment of release, 5000, although the clock now stands at 5100.
    // The "network wifi" before it ran at that moment too.
    EXPECT_EQ(target.log.back(), "5000 hold x");
    runner.release();
    // This hold is the last command, so its release lets the script run off its end and finish.
    t.advance(100);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(runner.isFinished());

    // Network states come from a fixed set, a hold takes one plain name, and an alert's button is
    // one whole number from 1 up.
    for (auto bad : { "network\n", "network lte\n", "hold\n", "hold a b\n", "hold a/b\n", "alert\n", "alert 0\n", "alert 1.5\n", "alert ok\n", "alert 1 2\n" })
        EXPECT_FALSE(parseScript(bad).script) << bad;
    auto alert = parseScript("alert 2\n");
    ASSERT_TRUE(alert.script) << alert.error;
    EXPECT_EQ(alert.script->commands.at(0).kind, Kind::alert);
    EXPECT_EQ(alert.script->commands.at(0).button, 2);
}
