/*
 * Runs the tv_grab_kalvo program, which serves a box's guide as XMLTV under the command line of
 * the XMLTV grabbers. runGrabber parses the options and picks one action: print a fixed answer,
 * configure, list the channels or grab the guide. configure writes the file that the last two read
 * back through configured(), which also resolves the box's address. Network work happens inside
 * the function given to runSession, whose result becomes the exit status. Helpers that return
 * nothing have already told the user why, so their callers only choose a status.
 */
#include "tools/cli/Grabber.h"

#include "engine/platform/UserFolders.h"
#include "tools/cli/Cli.h"
#include "tools/cli/GrabberConfig.h"
#include "tools/cli/Guide.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/SavedState.h"
#include "tools/cli/Utf8.h"
#include "tools/cli/Xmltv.h"
#include "version/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace kalvo::cli {

namespace {

// Also names the configuration file, so changing it would make the program look for another file.
// The help text of --config-file and the footer spell the name out and would have to follow.
constexpr const char* program = "tv_grab_kalvo";
// What tv_find_grabbers lists beside the grabber.
constexpr const char* oneLine = "Kalvo Player box on the home network (its own programme guide)";
// How long the search of --configure goes on after the first box has answered, for others.
constexpr double moreAnswersMs = 1000;

// The action flags do not exclude each other here; when several are given, the order of the tests
// in runGrabber decides.
struct Options {
    bool description = false;
    bool capabilities = false;
    bool configure = false;
    bool listChannels = false;
    bool quiet = false;
    std::filesystem::path configFile;
    int days = 0; // 0: every day the box has from the offset on
    int offset = 0;
    std::optional<std::filesystem::path> output;
};

std::filesystem::path defaultConfigFile()
{
    // An unset and an empty HOME are treated alike: the file is then sought under .xmltv in the
    // working directory.
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".xmltv" / (std::string(program) + ".conf");
}

const char* const footer =
    "\nWithout --configure or --list-channels, the guide of the channels chosen by --configure goes\n"
    "to standard output as XMLTV: the programmes that start within the days asked, from the box\n"
    "named in the configuration file (box=ADDRESS: HOST, HOST:PORT or the name of a box the app\n"
    "saved; channel=ID for each channel fetched, channel!ID for one that is not). Days the box has\n"
    "no programmes for are left out. What arrived is written even when some of it failed.\n"
    "Exit status: 0 done, 1 the box or the network failed, 2 wrong arguments or no usable\n"
    "configuration, 3 the result could not be written (standard output closed, a full disk),\n"
    "130 or 143 ended by SIGINT or SIGTERM after writing what had arrived.\n"
    "\nExamples:\n"
    "  tv_grab_kalvo --configure\n"
    "  tv_grab_kalvo --days 2 --output guide.xml\n";

// Reads the command line; nothing when the program should end with `status` at once.
std::optional<Options> parse(int argc, char** argv, int& status)
{
    Options options;
    // Set before the parse, which overwrites it only when --config-file is given.
    options.configFile = defaultConfigFile();
    CLI::App app("Fetches the programme guide of a Kalvo Player box on the home network as XMLTV, speaking the\n"
                 "command line of the XMLTV project's grabbers.\n",
        program);
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", std::string(program) + " " + kalvo::programVersion);
    app.add_flag("--description", options.description, "Print what this grabber serves, in one line");
    app.add_flag("--capabilities", options.capabilities, "Print the XMLTV capabilities of this grabber");
    app.add_flag("--configure", options.configure, "Choose the box and its channels, asking on the terminal, and write the configuration file");
    app.add_flag("--list-channels", options.listChannels, "Write every channel of the box as XMLTV, without programmes");
    // default_str changes only what the help shows, the short form with ~; the value used is the
    // full path set above.
    app.add_option("--config-file", options.configFile, "The configuration file")->type_name("FILE")->default_str("~/.xmltv/tv_grab_kalvo.conf");
    // 13 is the number of days from -6 to 6, the span --offset allows. 0 cannot be typed, which
    // leaves it free to mean no limit.
    app.add_option("--days", options.days, "Days of programmes (default: every day the box has from the offset on)")->type_name("N")->check(CLI::Range(1, 13).description(""));
    app.add_option("--offset", options.offset, "The first day, from today (0 today, 1 tomorrow, -1 yesterday)")->type_name("N")->capture_default_str()->check(CLI::Range(-6, 6).description(""));
    app.add_option("--output", options.output, "Write the XMLTV into this file rather than to standard output")->type_name("FILE");
    app.add_flag("--quiet", options.quiet, "Tell only what went wrong, on standard error");
    app.footer(footer);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out, err;
        // Help and version end the parse by an exception with code 0, so they give exitOk; every
        // real error becomes exitUsage, whatever CLI11's own code.
        status = app.exit(error, out, err) == 0 ? exitOk : exitUsage;
        std::cout << out.str();
        std::cerr << err.str();
        return std::nullopt;
    }
    return options;
}

// Nothing means the file could not be opened. An empty file gives an empty string, which is left
// to the parser to judge. Binary mode keeps the bytes as they are.
std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configuration file's box and channels; nothing, told, when it cannot be had.
std::optional<GrabberConfig> readConfig(const Options& options, Output& out)
{
    const std::optional<std::string> text = readText(options.configFile);
    // A file that cannot be opened and one that cannot be parsed get different messages, as only
    // the first is answered by running --configure.
    if (!text) {
        out.problem(options.configFile.string() + " cannot be read: run " + program + " --configure first");
        return std::nullopt;
    }
    std::string error;
    std::optional<GrabberConfig> config = parseGrabberConfig(*text, error);
    if (!config)
        out.problem(options.configFile.string() + " is not a configuration of " + program + ": " + error);
    return config;
}

// The configuration and its box as an address; nothing, told, when they cannot be had.
struct Configured {
    GrabberConfig config;
    ResolvedBox box;
};
std::optional<Configured> configured(const Options& options, Output& out)
{
    std::optional<GrabberConfig> config = readConfig(options, out);
    if (!config)
        return std::nullopt;
    std::string error;
    // The file may hold a saved box's name rather than an address, so the app's saved state is
    // read on each run and the name is looked up afresh.
    std::optional<ResolvedBox> box = resolveBox(config->box, readSavedState(engine::defaultDocumentsDir()), error);
    if (!box) {
        out.problem(options.configFile.string() + ": " + error);
        return std::nullopt;
    }
    return Configured { std::move(*config), std::move(*box) };
}

// The box's channel list, each id once; nothing, told, when it cannot be read.
std::optional<std::vector<Channel>> channelList(Session& session, Output& out, const std::string& label)
{
    std::optional<std::string> listed;
    // The answer comes through the callback, so run() keeps the session going until it is there.
    // The outcome is a view and is copied into a string that outlives the call.
    session.api().getChannelsList([&](std::string_view outcome) { listed = std::string(outcome); });
    session.run([&] { return listed.has_value(); });
    // An optional without a value differs from any outcome, so this also catches a run that ended
    // before an answer came.
    if (listed != outcome::success) {
        const std::optional<Exchange>& last = session.http().last();
        const std::string what = label + ": the channel list could not be read";
        // The last exchange explains a failure only if there was one and the user did not break it
        // off; otherwise the plain message has to do.
        if (session.interrupted() || !last)
            out.problem(what + (session.interrupted() ? ": interrupted" : ""));
        else
            out.failure(what + ": " + last->plain(), last->raw());
        return std::nullopt;
    }
    std::vector<Channel> channels;
    std::set<std::string> ids;
    for (const Channel& channel : session.api().returnChannelsList()) {
        // insert tells whether the id was new, so the first entry of an id wins and the box's
        // order is kept: ids 5, 7, 5 give 5, 7.
        if (ids.insert(channel.id).second)
            channels.push_back(channel);
    }
    return channels;
}

int grab(const Options& options, const Globals& globals, Output& out)
{
    // Has to outlive runSession, since the function given to it uses the configuration and the box
    // by reference.
    const std::optional<Configured> setting = configured(options, out);
    if (!setting)
        return exitUsage;
    const GrabberConfig& config = setting->config;
    const ResolvedBox& box = setting->box;
    return runSession(globals, SaveData {}, box.address, out, [&](Session& session) {
        // Carries only the globals. CommandRun keeps references to this and to the session, so
        // both must stay alive until exportGuide returns.
        const Invocation invocation { .globals = globals };
        CommandRun run { .session = session, .invocation = invocation, .out = out, .box = box.label };
        size_t unnamed = 0;
        GuideJob job {
            .days = { .from = options.offset, .to = options.days > 0 ? std::min(options.offset + options.days - 1, lastDay) : lastDay, .allAvailable = true },
            .xmltv = options.output.value_or("-"),
            .wanted = [&](const Channel& channel) {
                // The answer has three states: fetch, do not fetch, and not named in the file. The
                // id is put in the same form in which configure writes it, or no channel would
                // match.
                const std::optional<bool> fetched = config.fetches(xmltvChannelId(channel.id));
                // !fetched asks whether the optional is empty, not whether its value is false. A
                // channel the user declined is therefore not counted, while one the file does not
                // mention is counted and left out.
                unnamed += !fetched;
                return fetched.value_or(false);
            },
            .startsWithinDays = true,
            .generator = program,
        };
        const int status = exportGuide(run, job);
        // Told after the export and without touching its status: a channel that is new on the box
        // does not make the run a failure.
        if (unnamed > 0)
            out.note(box.label + " lists " + std::to_string(unnamed) + (unnamed == 1 ? " channel" : " channels") + " that " + options.configFile.string() + " does not name, left out: " + program + " --configure chooses them");
        return status;
    });
}

int listChannels(const Options& options, const Globals& globals, Output& out)
{
    const std::optional<Configured> setting = configured(options, out);
    if (!setting)
        return exitUsage;
    const ResolvedBox& box = setting->box;
    std::string error;
    // Opened before the session, so that a file that cannot be written is reported without asking
    // the box for anything.
    const std::unique_ptr<OutputFile> target = options.output ? OutputFile::open(*options.output, error) : OutputFile::standardOutput();
    if (!target) {
        out.problem("the channels cannot be written to " + options.output->string() + ": " + error);
        return exitOutputFailed;
    }
    return runSession(globals, SaveData {}, box.address, out, [&](Session& session) {
        const std::optional<std::vector<Channel>> channels = channelList(session, out, box.label);
        if (!channels)
            return exitFailed;
        // The document is put together in memory once the list is there, so a failed listing
        // writes nothing. The logo addresses come from the session's api, which is why this
        // happens inside the session.
        std::string text;
        XmltvWriter::appendHead(text, program);
        for (const Channel& channel : *channels)
            XmltvWriter::appendChannel(text, { .id = channel.id, .zap = channel.zap, .name = channel.name, .logo = session.api().channelLogoAddress(channel.id) });
        XmltvWriter::appendEnd(text);
        target->write(text);
        // The result of write is not looked at; commit is where a failure to write shows.
        if (!target->commit()) {
            out.problem("the channels could not be written to " + target->name() + ": " + target->error());
            return exitOutputFailed;
        }
        return exitOk;
    });
}

// Asks on standard error and reads a line of standard input; `fallback` for an empty answer,
// or when the input has ended.
std::string ask(const std::string& question, const std::string& fallback)
{
    // The question goes to standard error, which leaves standard output alone; the flush makes it
    // appear before the program waits for the line.
    std::cerr << question << (fallback.empty() ? "" : " [" + fallback + "]") << ": " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        // The user typed no newline here, so one is added to keep later messages off the line of
        // the question.
        std::cerr << '\n';
        return fallback;
    }
    const size_t first = answer.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return fallback;
    // Trims both ends, with \r among the blanks for lines that end in CRLF: "  yes \r" has its
    // first letter at 2 and its last at 4, so 3 characters are kept.
    return answer.substr(first, answer.find_last_not_of(" \t\r") - first + 1);
}

// The box to offer first: the one configured before, the app's active box, or the first to
// answer a search.
std::string suggestedBox(const std::optional<GrabberConfig>& previous, const SaveData& saved, const Globals& globals, Output& out)
{
    if (previous)
        return previous->box;
    if (saved.stbActive != noBoxAddress)
        return saved.stbActive;
    std::vector<std::string> found;
    std::optional<double> firstAnswerMs;
    runSession(globals, saved, "", out, [&](Session& session) {
        bool ended = false;
        out.note("searching the home network for Kalvo Player boxes...");
        // Each box is kept once, in order of answering. The report that ends the scan is used only
        // for its flag, not for an address.
        session.api().client().findBoxes({ .callback = [&](const ScanReport& report) {
                                              ended = ended || report.scanFinished;
                                              if (report.scanFinished || std::find(found.begin(), found.end(), report.ip) != found.end())
                                                  return;
                                              found.push_back(report.ip);
                                              // value_or keeps the first time, so later answers do
                                              // not prolong the wait.
                                              firstAnswerMs = firstAnswerMs.value_or(session.nowMs());
                                          },
            .time = Api::scanTimeMs });
        // With a first answer at 2500 ms the search stops at 3500 ms, however many follow. With no
        // answer it goes on until the scan reports its end.
        session.run([&] { return ended || (firstAnswerMs && session.nowMs() - *firstAnswerMs >= moreAnswersMs); });
        // The callback refers to `ended`, a local of this function, so a scan still under way is
        // cancelled before returning.
        if (!ended)
            session.api().client().cancelFindBoxes();
        return exitOk;
    });
    std::string list;
    for (const std::string& ip : found)
        list += (list.empty() ? "" : ", ") + ip;
    out.note(found.empty() ? std::string("no box answered the search") : "found " + list);
    return found.empty() ? std::string() : found.front();
}

int configure(const Options& options, const Globals& globals, Output& out)
{
    std::optional<GrabberConfig> previous;
    if (const std::optional<std::string> text = readText(options.configFile)) {
        std::string ignored;
        // The parse error is dropped on purpose: a file that cannot be understood counts as none,
        // and configuring anew replaces it.
        previous = parseGrabberConfig(*text, ignored);
    }
    const SaveData saved = readSavedState(globals.documents);
    // The suggestion is an argument of ask, so any search is over before the question appears.
    const std::string given = ask("Address of the Kalvo Player box (or the name the app gave it)", suggestedBox(previous, saved, globals, out));
    std::string error;
    const std::optional<ResolvedBox> box = given.empty() ? std::nullopt : resolveBox(given, saved, error);
    if (!box) {
        out.problem(given.empty() ? "no box was given" : error);
        return exitUsage;
    }
    std::optional<std::vector<Channel>> channels;
    const int status = runSession(globals, SaveData {}, box->address, out, [&](Session& session) {
        channels = channelList(session, out, box->label);
        return channels ? exitOk : exitFailed;
    });
    // The list decides, not the status: without it there is nothing to ask about, and the
    // session's status is passed on as it is.
    if (!channels)
        return status;

    // As the XMLTV grabbers ask: one channel at a time, "all" or "none" answering the rest. The
    // questions come with the network done, so that Ctrl-C ends the program as usual.
    GrabberConfig config { .box = given };
    // Unset while the user is still being asked, then true after "all" or false after "none".
    std::optional<bool> rest;
    size_t fetched = 0;
    for (const Channel& channel : *channels) {
        const std::string id = xmltvChannelId(channel.id);
        // The answer offered: the one in the old file, no for a channel that file does not name,
        // and yes for every channel when there is no old file.
        const bool before = previous ? previous->fetches(id).value_or(false) : true;
        bool fetch = rest.value_or(before);
        // Repeats the question until it gets one of the known words in lower case. It ends even
        // when standard input is closed, because ask then returns the fallback, "yes" or "no".
        while (!rest) {
            const std::string answer = ask("Fetch " + terminalSafe(channel.name.empty() ? channel.id : channel.name) + " (" + id + ")? yes, no, all, none", before ? "yes" : "no");
            if (answer == "all" || answer == "none")
                rest = answer == "all";
            if (rest || answer == "yes" || answer == "y" || answer == "no" || answer == "n") {
                // "none" at the third channel sets rest to false: that channel and all after it
                // are left out without another question. Otherwise the first letter is enough, as
                // only yes, y, no and n get this far.
                fetch = rest.value_or(answer.front() == 'y');
                break;
            }
        }
        // Declined channels are recorded too; that is how grab tells them from channels the file
        // does not know.
        config.channels.emplace_back(id, fetch);
        fetched += fetch;
    }
    std::error_code ignored;
    // The error is not looked at, because opening the file right after tells whether the folder
    // can be used.
    std::filesystem::create_directories(options.configFile.parent_path(), ignored);
    std::string failure;
    const std::unique_ptr<OutputFile> file = OutputFile::open(options.configFile, failure);
    if (file)
        file->write(grabberConfigText(config));
    // There are two sources for the reason: `failure` when the file could not be opened, the
    // file's own error when the commit failed.
    if (!file || !file->commit()) {
        out.problem("the configuration could not be written to " + options.configFile.string() + ": " + (file ? file->error() : failure));
        return exitOutputFailed;
    }
    out.message("wrote " + options.configFile.string() + ": " + box->label + ", " + std::to_string(fetched) + " of " + std::to_string(channels->size()) + " channels");
    return exitOk;
}

}

int runGrabber(int argc, char** argv)
{
    int status = exitOk;
    const std::optional<Options> options = parse(argc, argv, status);
    if (!options)
        return status;
    // This and --capabilities are answered before any configuration, saved state or network is
    // touched, so they work before the grabber has been configured.
    if (options->description) {
        std::cout << oneLine << '\n';
        return exitOk;
    }
    if (options->capabilities) {
        std::cout << "baseline\nmanualconfig\n";
        return exitOk;
    }
    // Only the folder is set. This program has no options for the timeout or the content server,
    // so both stay unset and the defaults apply.
    const Globals globals { .documents = engine::defaultDocumentsDir() };
    Output out(false, std::cout, std::cerr);
    out.setProgram(program);
    out.setQuiet(options->quiet);
    if (options->configure)
        return configure(*options, globals, out);
    if (options->listChannels)
        return listChannels(*options, globals, out);
    return grab(*options, globals, out);
}

}
