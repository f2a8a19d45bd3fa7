/*
 * Checks how the words of a kalvo-cli command line become an invocation, an error or a help text,
 * without running any command. The tests go through one helper that supplies a fixed default
 * documents folder. A good line is judged by the fields of its invocation, a wrong one by its exit
 * code and a piece of its error text. A request for help also leaves the invocation empty but
 * exits with exitOk, so an empty invocation alone does not mean a failure.
 */
#include "tools/cli/CommandLine.h"

#include "engine/core/Clock.h"

#include <gtest/gtest.h>

using namespace kalvo::cli;

namespace {

// The second argument is the default documents folder; it shows up in globals.documents unless
// --documents names another.
ParsedCommandLine parse(std::vector<std::string> args)
{
    return parseCommandLine(args, "/home/user/.local/share/kalvo-pilot");
}

}

TEST(CommandLine, CommandsTakeTheirArgumentsAndTheGlobalOptionsAnywhere)
{
    // The options stand after a list of keys of open length and must not be taken for keys.
    auto parsed = parse({ "key", "127.0.0.2", "menu", "down", "ok", "--json", "--timeout", "500" });
    ASSERT_TRUE(parsed.invocation) << parsed.errors;
    EXPECT_EQ(parsed.invocation->command, Command::key);
    EXPECT_EQ(parsed.invocation->box, "127.0.0.2");
    EXPECT_EQ(parsed.invocation->keys, (std::vector<std::string> { "menu", "down", "ok" }));
    EXPECT_TRUE(parsed.invocation->globals.json);
    EXPECT_EQ(parsed.invocation->globals.timeoutMs, 500);
    EXPECT_EQ(parsed.invocation->globals.documents, "/home/user/.local/share/kalvo-pilot");
    EXPECT_FALSE(parsed.invocation->globals.contentServer);

    // Here the global options come before the command. The value "-1..1" starts with a dash and
    // must still be read as the value of --days, not as an option.
    parsed = parse({ "--documents", "/tmp/d", "--content-server", "cdn.example:8080", "guide", "salon", "--days", "-1..1", "--xmltv", "out.xml" });
    ASSERT_TRUE(parsed.invocation) << parsed.errors;
    EXPECT_EQ(parsed.invocation->command, Command::guide);
    EXPECT_EQ(parsed.invocation->box, "salon");
    EXPECT_EQ(parsed.invocation->days.from, -1);
    EXPECT_EQ(parsed.invocation->days.to, 1);
    EXPECT_EQ(parsed.invocation->xmltv, "out.xml");
    EXPECT_EQ(parsed.invocation->globals.documents, "/tmp/d");
    EXPECT_EQ(parsed.invocation->globals.contentServer, "cdn.example:8080");

    parsed = parse({ "guide", "127.0.0.2" });
    ASSERT_TRUE(parsed.invocation);
    // Without --days both ends are 0, a range of one day.
    EXPECT_EQ(parsed.invocation->days.from, 0);
    EXPECT_EQ(parsed.invocation->days.to, 0);
    EXPECT_FALSE(parsed.invocation->xmltv);

    parsed = parse({ "text", "127.0.0.2", "Ala", "ma kota" });
    ASSERT_TRUE(parsed.invocation);
    // The words are joined with one space each: 3 + 1 + 2 + 1 + 4 characters make 11 keys, and the
    // key at index 3 is the first space.
    EXPECT_EQ(parsed.invocation->text, "Ala ma kota");
    EXPECT_EQ(parsed.invocation->keys.size(), 11u);
    EXPECT_EQ(parsed.invocation->keys[3], "KEY_SPACE");

    parsed = parse({ "discover", "--time", "3000", "--save" });
    ASSERT_TRUE(parsed.invocation);
    EXPECT_EQ(parsed.invocation->listenMs, 3000);
    EXPECT_TRUE(parsed.invocation->save);
    EXPECT_EQ(parse({ "discover" }).invocation->listenMs, 12000);
    // 0 stands for "not given". It cannot come from the user, since "--until 0" is refused in the
    // next test.
    EXPECT_EQ(parse({ "discover" }).invocation->until, 0);
    EXPECT_EQ(parse({ "discover", "--until", "2" }).invocation->until, 2);
    // Keys are stored in the vocabulary's own spelling, whatever case was typed: most in small
    // letters, but KEY_SPACE in capitals.
    EXPECT_EQ(parse({ "key", "127.0.0.2", "OK", "Channel_Up", "key_space" }).invocation->keys, (std::vector<std::string> { "ok", "channel_up", "KEY_SPACE" }));

    // The zone has to be set before the parse, because the start time is written without one. In
    // January Warsaw is one hour ahead of UTC, so 20:00 there is 19:00 UTC, which is 1768503600.
    engine::setTimeZone("Europe/Warsaw");
    parsed = parse({ "remind", "127.0.0.2", "Film+1", "2026-01-15 20:00" });
    ASSERT_TRUE(parsed.invocation) << parsed.errors;
    EXPECT_EQ(parsed.invocation->channel, "Film+1");
    EXPECT_EQ(parsed.invocation->start, 1768503600);
}

TEST(CommandLine, WrongArgumentsAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        std::vector<std::string> args;
        const char* message; // a piece of what standard error says
    };
    // One bad word refuses the whole line: "ok" is a valid key, yet "Okk" after it means that
    // nothing is sent. "-5" has to fail as a channel number, with the message about digits. "9"
    // lies outside the range of days, while "2..0" has valid ends in the wrong order.
    const Case cases[] = {
        { {}, "subcommand" },
        { { "fly" }, "fly" },
        { { "key" }, "ADDRESS" },
        { { "key", "127.0.0.2" }, "KEY" },
        { { "key", "127.0.0.2", "ok", "Okk" }, "unknown key \"Okk\"; nothing was sent. Did you mean \"ok\"? The keys are: ok up down" },
        { { "key", "127.0.0.2", "volume" }, "Did you mean \"volume_up\" or \"volume_down\"?" },
        { { "zap", "127.0.0.2", "1a" }, "digits" },
        { { "zap", "127.0.0.2", "-5" }, "digits" },
        { { "text", "127.0.0.2", "" }, "no text" },
        { { "text", "127.0.0.2", "a\nb" }, "control character" },
        { { "guide", "127.0.0.2", "--days", "9" }, "days -6 to 6" },
        { { "guide", "127.0.0.2", "--days", "2..0" }, "backwards" },
        { { "remind", "127.0.0.2", "tele5", "tomorrow" }, "not a start time" },
        { { "--content-server", "cdn/x?y", "boxes" }, "HOST" },
        { { "--timeout", "0", "boxes" }, "timeout" },
        { { "discover", "--time", "soon" }, "time" },
        { { "discover", "--until", "0" }, "until" },
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        EXPECT_FALSE(parsed.invocation);
        EXPECT_EQ(parsed.exitCode, exitUsage);
        // Only a piece of the message is looked for, so the wording around it may change.
        EXPECT_NE(parsed.errors.find(c.message), std::string::npos) << "errors: " << parsed.errors;
    }
}

TEST(CommandLine, EveryCommandHasItsHelp)
{
    const ParsedCommandLine top = parse({ "--help" });
    EXPECT_FALSE(top.invocation);
    EXPECT_EQ(top.exitCode, exitOk);
    // The names are listed by hand, so a new command is covered only once it is added here.
    for (const char* command : { "discover", "boxes", "probe", "key", "text", "zap", "state", "channels", "guide", "reminders", "recordings", "remind", "record", "unremind", "unrecord" }) {
        EXPECT_NE(top.output.find(command), std::string::npos) << command;
        // Help wins over missing arguments: "key" alone is refused for want of its ADDRESS, but
        // "key --help" exits with exitOk.
        const ParsedCommandLine help = parse({ command, "--help" });
        EXPECT_EQ(help.exitCode, exitOk) << command;
        EXPECT_NE(help.output.find(std::string("kalvo-cli ") + command), std::string::npos) << help.output;
    }
    EXPECT_NE(parse({ "guide", "--help" }).output.find("--days"), std::string::npos);
    EXPECT_NE(parse({ "key", "--help" }).output.find("channel_up"), std::string::npos);
}
