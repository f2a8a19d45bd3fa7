/*
 * Turns the words after the program name into either an Invocation ready to run or the text and
 * exit status to end with. parseCommandLine declares the options to CLI11, bound by reference to
 * local variables, and the parse fills them in. What CLI11 leaves as plain text (days, start time,
 * typed words, key names) is then converted by checkValues, which may also refuse it. namedCommand
 * looks at the words beforehand, so that usually just one command has to be declared. Nothing here
 * prints or touches the network: help and errors come back as strings in ParsedCommandLine.
 */
#include "tools/cli/CommandLine.h"

#include "tools/cli/Keys.h"
#include "version/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

namespace kalvo::cli {

namespace {

const char* const description =
    "Finds Kalvo Player boxes on the home network, presses their remote-control keys, types text,\n"
    "reads their state, and exports their programme guide as XMLTV or JSON.\n";

// The statuses repeat exitOk to exitOutputFailed of CommandLine.h in words, and 130 and 143 are
// 128 plus the signal's number (2 and 15). A change on one side has to be made on the other.
const char* const footer =
    "\nADDRESS is the box's address, HOST or HOST:PORT (as 192.168.1.20), or the name of a box in the\n"
    "saved list (see boxes). Replies and results go to standard output; messages and the progress\n"
    "bar to standard error. Exit status: 0 done, 1 the box or the network failed, 2 wrong arguments,\n"
    "3 the result could not be written (standard output closed, a full disk), 130 or 143 ended by\n"
    "SIGINT or SIGTERM (a second one ends it at once).\n"
    "\nExamples:\n"
    "  kalvo-cli discover --save\n"
    "  kalvo-cli key 192.168.1.20 menu down down ok\n"
    "  kalvo-cli text 192.168.1.20 \"Stacja Pogody\"\n"
    "  kalvo-cli guide 192.168.1.20 --days 0..2 --xmltv guide.xml\n";

// Put under the help of each command, because the global options belong to the main app and a
// command's own help does not list them.
const char* const globalsFooter = "\nGlobal options (see kalvo-cli --help): --documents DIR, --content-server HOST[:PORT],\n"
                                  "--timeout MS, --json, -v.";

// Read both ways: commandName goes from value to name, namedCommand from name to value. A Command
// added to the enum needs a row here, or it would be declared under an empty name and namedCommand
// would not find it.
constexpr std::pair<Command, std::string_view> commandNames[] = {
    { Command::discover, "discover" }, { Command::boxes, "boxes" }, { Command::probe, "probe" },
    { Command::key, "key" }, { Command::text, "text" }, { Command::zap, "zap" }, { Command::state, "state" },
    { Command::channels, "channels" }, { Command::guide, "guide" },
    { Command::reminders, "reminders" }, { Command::recordings, "recordings" }, { Command::remind, "remind" },
    { Command::record, "record" }, { Command::unremind, "unremind" }, { Command::unrecord, "unrecord" },
};

// The view points into a string literal of the table, so it stays valid. A value without a row
// gives an empty view.
std::string_view commandName(Command command)
{
    for (const auto& [which, name] : commandNames) {
        if (which == command)
            return name;
    }
    return {};
}

// The command of the line: its first word that is neither an option nor the value of a global
// option. Nothing when that word is no command (the parse then tells what is wrong).
std::optional<Command> namedCommand(std::span<const std::string> args)
{
    // This only forecasts what CLI11 will find. A nothing costs no more than the time to declare
    // every command, but a wrong command would leave the right one undeclared.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // These must be the global options that take a value, as parseCommandLine declares them.
        // In "--documents key state" the word "key" is a folder; were it not skipped, only key
        // would be declared and state would be refused. The form --timeout=500 is a single word
        // and falls under the next test.
        if (arg == "--documents" || arg == "--content-server" || arg == "--timeout") {
            ++i;
            continue;
        }
        if (arg.starts_with("-"))
            continue;
        for (const auto& [which, name] : commandNames) {
            if (name == arg)
                return which;
        }
        // Stops at the first plain word, even if a command follows. In "--days 0 guide" that word
        // is "0", so every command is declared and CLI11 judges the line.
        return std::nullopt;
    }
    return std::nullopt;
}

// Arguments and option values that do not depend on the network, checked after parsing so
// that the message can say what would have been right.
std::optional<std::string> checkValues(Invocation& invocation, const std::string& daysText, const std::string& startText)
{
    // Works in place: besides refusing, it stores the converted values in the invocation, so it
    // has to run before the invocation is handed out. A returned string is the message without the
    // program's name; nothing returned means the values are good.
    switch (invocation.command) {
    case Command::key:
        for (std::string& key : invocation.keys) {
            if (const std::optional<std::string_view> known = knownKey(key)) {
                // The user's spelling gives way to the one knownKey returns, so later code sees
                // only the vocabulary's own names.
                key = *known;
                continue;
            }
            std::string text = "unknown key \"" + key + "\"; nothing was sent.";
            const std::vector<std::string_view> near = nearestKeys(key);
            // Builds the list by position: one name gives ' Did you mean "A"?', three give ' Did
            // you mean "A", "B" or "C"?'. With no near key the loop adds nothing and the
            // vocabulary follows directly.
            for (size_t i = 0; i < near.size(); ++i)
                text += std::string(i == 0 ? " Did you mean " : i + 1 == near.size() ? " or " : ", ") + "\"" + std::string(near[i]) + "\"" + (i + 1 == near.size() ? "?" : "");
            return text + " The keys are: " + keyVocabularyText();
        }
        return std::nullopt;
    case Command::text: {
        if (invocation.text.empty())
            return std::string("there is no text to type");
        TypedKeys typed = keysForText(invocation.text);
        if (typed.error)
            return *typed.error + "; nothing was sent";
        // The text ends up in the same field as the keys of the key command, so both commands can
        // be run by the same code.
        invocation.keys = std::move(typed.keys);
        return std::nullopt;
    }
    case Command::zap:
        // The test for empty is needed because find_first_not_of finds nothing wrong in an empty
        // string. The number stays text, so leading zeros are kept: "007" remains three digits.
        if (invocation.number.empty() || invocation.number.find_first_not_of("0123456789") != std::string::npos)
            return "the channel number must be digits, not \"" + invocation.number + "\"";
        return std::nullopt;
    case Command::guide: {
        std::string error;
        std::optional<DayRange> days = parseDayRange(daysText, error);
        if (!days)
            return "--days: " + error;
        invocation.days = *days;
        // An unset xmltv does not compare equal to "-", so --json alone passes, as does --json
        // with a named file.
        if (invocation.globals.json && invocation.xmltv == "-")
            return std::string("--json and --xmltv - would both go to standard output: give --xmltv a file");
        return std::nullopt;
    }
    case Command::remind:
    case Command::record: {
        std::string error;
        std::optional<std::time_t> start = parseStartTime(startText, error);
        if (!start)
            return error;
        invocation.start = *start;
        return std::nullopt;
    }
    case Command::reminders:
    case Command::recordings:
        if (invocation.channel.empty())
            return std::string("the channel id is empty");
        return std::nullopt;
    case Command::unremind:
    case Command::unrecord:
        if (invocation.id.empty())
            return std::string("the id is empty");
        return std::nullopt;
    // discover, boxes, probe, state and channels come here: CLI11 has already checked all they
    // take.
    default:
        return std::nullopt;
    }
}

}

ParsedCommandLine parseCommandLine(std::span<const std::string> args, const std::filesystem::path& defaultDocuments)
{
    // The options below hold references to this and the next locals and write to them during
    // app.parse, so these must outlive app and must not be moved from before the parse is over.
    Invocation invocation;
    invocation.globals.documents = defaultDocuments;
    // The default goes through parseDayRange like a typed value, and capture_default_str shows it
    // in the help.
    std::string daysText = "0";
    std::string startText;
    std::string contentServer;
    // 0 stands for not given. The option's range starts at 1, so a user cannot enter it.
    int timeoutMs = 0;
    std::vector<std::string> textWords;

    CLI::App app(description, "kalvo-cli");
    // Lets a global option stand after the command, as in "key BOX ok --timeout 500". Subcommands
    // inherit the setting when they are created, so it has to come before them.
    app.fallthrough();
    app.require_subcommand(1);
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", std::string("kalvo-cli ") + kalvo::programVersion);

    app.add_option("--documents", invocation.globals.documents, "Folder of the saved state (data.js) that holds the saved boxes")
        ->type_name("DIR")
        ->default_str(defaultDocuments.string());
    app.add_option("--content-server", contentServer, "The operator's content server, for the channel logos")
        ->type_name("HOST[:PORT]")
        ->check([](const std::string& value) { return isHostAndPort(value) ? std::string() : "not HOST or HOST:PORT: " + value; });
    app.add_option("--timeout", timeoutMs, "Longest wait for one reply (default 10000; the probe's is 3000)")
        ->type_name("MS")
        ->check(CLI::Range(1, 3600000).description(""));
    app.add_flag("--json", invocation.globals.json, "Print the result as one JSON document");
    app.add_flag("-v,--verbose", invocation.globals.verbose, "Show every request and answer with its time, a failure's raw answer, and the Box link's console lines, on standard error");

    struct Entry {
        Command command;
        CLI::App* app;
    };
    std::vector<Entry> entries;
    // When the line names its command, only that command's part is built: all fifteen take a
    // third of a millisecond, a tenth of what a whole key press costs.
    const std::optional<Command> named = namedCommand(args);
    // Declares one command unless the line names another. `define` is called at once, so the
    // lambdas given to it may capture locals by reference.
    const auto command = [&](Command which, const char* what, const std::function<void(CLI::App*)>& define = {}) {
        if (named && *named != which)
            return;
        CLI::App* sub = app.add_subcommand(std::string(commandName(which)), what);
        // Set before define runs, so that a command can put its own footer in its place, as guide
        // does.
        sub->footer(globalsFooter);
        entries.push_back({ which, sub });
        if (define)
            define(sub);
    };
    const auto address = [&](CLI::App* sub) {
        sub->add_option("ADDRESS", invocation.box, "The box: HOST[:PORT], or a saved box's name")->required()->type_name("");
    };

    command(Command::discover, "Search the network for boxes (SSDP) and list each one that answers", [&](CLI::App* sub) {
        sub->add_option("--time", invocation.listenMs, "How long to listen for answers")->type_name("MS")->capture_default_str()->check(CLI::Range(100, 600000).description(""));
        sub->add_option("--until", invocation.until, "End the search once this many boxes have answered")->type_name("N")->check(CLI::Range(1, 10000).description(""));
        sub->add_flag("--save", invocation.save, "Add the boxes found to the saved list, as the app does");
    });
    command(Command::boxes, "List the saved boxes");
    command(Command::probe, "Tell whether a box answers (exit 0) or not (exit 1)", address);
    command(Command::key, "Press remote-control keys, in order, one request each", [&](CLI::App* sub) {
        // CLI11 fills positional arguments in the order they are added, so the address has to be
        // declared before the rest. KEY is a list and takes all the words that follow.
        address(sub);
        sub->add_option("KEY", invocation.keys, "Keys, in any case: " + keyVocabularyText())->required()->type_name("");
    });
    command(Command::text, "Type text, one key per character (a space is KEY_SPACE)", [&](CLI::App* sub) {
        address(sub);
        sub->add_option("TEXT", textWords, "The text (several words are joined by single spaces)")->required()->type_name("");
    });
    command(Command::zap, "Switch to a channel by its number, one digit every 200 ms", [&](CLI::App* sub) {
        address(sub);
        sub->add_option("NUMBER", invocation.number, "The channel number")->required()->type_name("");
    });
    command(Command::state, "Show the box's standby state, volume and mute", address);
    command(Command::channels, "List the box's channels", address);
    command(Command::guide, "Fetch the programmes of every channel and write them as XMLTV or JSON", [&](CLI::App* sub) {
        address(sub);
        sub->add_option("--days", daysText, "Days: D, FROM..TO (0 today, -1 yesterday, -6 to 6) or all")->type_name("FROM..TO")->capture_default_str();
        sub->add_option("--xmltv", invocation.xmltv, "Write the guide as XMLTV into this file (- for standard output)")->type_name("FILE");
        sub->footer(std::string("\nWithout --xmltv or --json the guide goes to standard output as XMLTV. Today's\n"
                                "programmes start from the hour before now, as the app shows them. What arrived is\n"
                                "written even when some of it failed (exit status 1) or Ctrl-C ended the fetching\n"
                                "(130). A FILE is replaced only once the whole guide is written; through a symbolic\n"
                                "link, the file it points to is; a device or a FIFO, or /dev/stdout, is written as\n"
                                "it stands.\n")
            + globalsFooter);
    });
    const auto channel = [&](CLI::App* sub) {
        address(sub);
        sub->add_option("CHANNEL", invocation.channel, "The channel's id, as channels lists it")->required()->type_name("");
    };
    command(Command::reminders, "List the box's reminders on a channel", channel);
    command(Command::recordings, "List the box's recordings on a channel", channel);
    const auto addition = [&](CLI::App* sub) {
        channel(sub);
        sub->add_option("START", startText, "The programme's start: Unix seconds, or local \"YYYY-MM-DD HH:MM\"")->required()->type_name("");
    };
    command(Command::remind, "Set a reminder for the programme that starts then", addition);
    command(Command::record, "Record the programme that starts then", addition);
    const auto deletion = [&](CLI::App* sub) {
        address(sub);
        sub->add_option("ID", invocation.id, "The id, as reminders or recordings lists it")->required()->type_name("");
    };
    command(Command::unremind, "Delete a reminder", deletion);
    command(Command::unrecord, "Delete a recording", deletion);

    app.footer(footer);

    ParsedCommandLine parsed;
    std::ostringstream out, err;
    // CLI11 takes the words from the back of the vector, so the first must be last: "key BOX ok"
    // goes in as ok, BOX, key.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // A mistyped command is left over as an extra word; say so rather than that one is missing.
        const bool noCommand = std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.app->parsed(); });
        // RequiredError also comes when a known command lacks an argument, as "key" without an
        // address; that command counts as parsed, so CLI11's own message is kept. An empty line
        // has no leftover word and is likewise left to CLI11.
        if (noCommand && dynamic_cast<const CLI::RequiredError*>(&error) && !app.remaining().empty()) {
            parsed.errors = "kalvo-cli: unknown command \"" + app.remaining().front() + "\" (see kalvo-cli --help)\n";
            parsed.exitCode = exitUsage;
            return parsed;
        }
        const int code = app.exit(error, out, err);
        parsed.output = out.str();
        parsed.errors = err.str();
        // CLI11 has a code of its own for each kind of error; they all become exitUsage, while
        // help and version stay exitOk.
        parsed.exitCode = code == 0 ? exitOk : exitUsage;
        return parsed;
    }

    for (const Entry& entry : entries) {
        if (entry.app->parsed())
            invocation.command = entry.command;
    }
    // Copied only when given, so that an unset optional goes on meaning the default. The same
    // holds for the timeout.
    if (!contentServer.empty())
        invocation.globals.contentServer = contentServer;
    if (timeoutMs > 0)
        invocation.globals.timeoutMs = timeoutMs;
    // "Stacja" and "Pogody" become "Stacja Pogody". This has to precede checkValues, which turns
    // the joined text into keys.
    for (const std::string& word : textWords)
        invocation.text += (invocation.text.empty() ? "" : " ") + word;

    if (std::optional<std::string> error = checkValues(invocation, daysText, startText)) {
        parsed.errors = "kalvo-cli: " + *error + "\n";
        parsed.exitCode = exitUsage;
        return parsed;
    }
    // The only path that sets invocation; on all the others the caller has just the output, the
    // errors and the status.
    parsed.invocation = std::move(invocation);
    return parsed;
}

}
