// kalvo-box-sim: emulated "Kalvo Player" boxes and the operator's content server, for running
// and testing the app over real sockets. See --help.

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "box-sim/Simulator.h"
#include "version/Version.h"

namespace {

using namespace boxsim;

const std::string description = "Emulates Kalvo Player boxes (their HTTP interface and their answers to the SSDP search) and\n"
                                "the operator's content server (apps and promo documents, channel logos, app tiles).\n"
                                "Example: kalvo-box-sim --box 127.0.0.2:80 --box 127.0.0.3:80,fault=slow:2000 \\\n"
                                "             --content 127.0.0.1:8080 --channels 40 --log requests.jsonl\n";

// Wrapping the first literal in std::string makes the joins with faultHelp string concatenations.
// The ready line and the exit statuses promised here are produced by main, so the two have to
// change together.
std::string footer()
{
    return std::string(
               "\nBOX SPEC: HOST:PORT[,fault=FAULTS][,standby=0|1][,volume=0..100][,muted=0|1]\n"
               "  Port 0 picks a free port. Each box answers searches from its own address, so\n"
               "  give boxes their own 127.0.0.x addresses inside a private network namespace.\n"
               "\nFAULTS (for --box and --content, and the control interface):\n")
        + faultHelp + "\nSTARTUP: one line per listener on stdout (\"box 127.0.0.2:80\", \"content 127.0.0.1:8080\",\n"
                      "  \"ssdp 239.255.255.250:1900\"), then \"ready\". SIGTERM or SIGINT ends the emulator.\n"
                      "\nEXIT STATUS: 0 ended by SIGTERM or SIGINT, 1 a listener could not start, 2 wrong arguments.\n"
                      "\nCONTROL (HTTP on the content server, not logged, never faulted; GET or POST):\n"
                      "  /_sim/fault?box=ADDR&fault=FAULTS  set faults (box=content, box=all; fault=none clears)\n"
                      "  /_sim/state[?box=ADDR]             state of the boxes as JSON\n"
                      "  /_sim/set?box=ADDR&standby=1&volume=40&muted=0\n"
                      "  /_sim/reset[?box=ADDR]             back to the start state and faults\n"
                      "\nLOG: one JSON object per request and per search datagram, flushed at once:\n"
                      "  seq, time (Unix ms), box (the listener's address, or \"ssdp\"), client, method, path\n"
                      "  (as sent), query (decoded, first value of each name), rawQuery, headers, body.\n"
                      "\nDATA: channels ids include \"tele5\" (the day-probe channel, always first), \"Film+1\",\n"
                      "  \"Info 24\", \"Dom&Ogród\"; \"region\" has no logo. Programmes are generated from the\n"
                      "  seed, the same for the same channel and time; getRange answers 404 outside the days\n"
                      "  with data. Keys on_off, mute, volume_up and volume_down change the box's state.\n";
}

} // namespace

// Parses the options straight into the configuration, checks what the option checks can't, then
// starts the simulator and sleeps until a stop signal arrives. Mistakes in the arguments return 2
// before anything is started; a failed start returns 1.
int main(int argc, char** argv)
{
    CLI::App cli(description, "kalvo-box-sim");
    cli.get_formatter()->column_width(34);
    cli.set_version_flag("--version", std::string("kalvo-box-sim ") + kalvo::programVersion);

    // The options below are bound to these variables by reference and written during cli.parse, so
    // they have to outlive it, and config may be moved away only afterwards.
    std::vector<std::string> boxSpecs;
    std::string contentSpec;
    SimulatorConfig config;
    BoxSettings boxDefaults;
    std::string promoKind = "app";
    std::string promoWindow = "01-01:12-31";
    std::string boxApps;
    bool noSsdp = false;

    cli.add_option("--box", boxSpecs, "An emulated box: HOST:PORT[,setting...] (repeat for more boxes)");
    cli.add_option("--content", contentSpec, "The content server: HOST:PORT[,fault=FAULTS]");
    cli.add_option("--log", config.logPath, "Write the request log (JSON lines) to this file");
    // capture_default_str takes the variable's value at this moment as the default shown in the
    // help, so a default has to be in place before its option is added.
    cli.add_option("--channels", config.guide.channels, "Number of channels")->capture_default_str()->check(CLI::Range(1, 100000));
    cli.add_option("--days-back", config.guide.daysBack, "Days before today with programme data")
        ->capture_default_str()
        ->check(CLI::Range(0, 365));
    cli.add_option("--days-ahead", config.guide.daysAhead, "Days after today with programme data")
        ->capture_default_str()
        ->check(CLI::Range(0, 365));
    cli.add_flag("--hostile-ids", config.guide.hostileIds,
        "Add channels whose ids hold \"/\", \"..\", \"&\", \"%\", \"#\" and \"?\"");
    cli.add_option("--seed", config.guide.seed, "Seed of the programmes and of the search delays")->capture_default_str();
    cli.add_option("--volume", boxDefaults.volume, "Volume every box starts with")->capture_default_str()->check(CLI::Range(0, 100));
    cli.add_option("--volume-step", boxDefaults.volumeStep, "Volume change per volume key")
        ->capture_default_str()
        ->check(CLI::Range(1, 100));
    cli.add_option("--tuners", boxDefaults.tuners, "Recordings that may overlap before a conflict")
        ->capture_default_str()
        ->check(CLI::Range(1, 16));
    cli.add_option("--box-apps", boxApps, "Ids of the apps the boxes report, comma-separated (default: most of the document's)");
    // The membership check limits promoKind to these five words, which the choice of the action
    // further down relies on. A new word needs a branch there as well.
    cli.add_option("--promo", promoKind, "Promotion: app, zap or url (its action), none (no action), off (no promo)")
        ->capture_default_str()
        ->check(CLI::IsMember({ "app", "zap", "url", "none", "off" }));
    cli.add_option("--promo-window", promoWindow, "Days of the year the promotion is shown, MM-DD:MM-DD")->capture_default_str();
    cli.add_option("--promo-show-every", config.promo.showEvery, "Starts skipped after each showing")
        ->capture_default_str()
        ->check(CLI::Range(0, 1000));
    cli.add_flag("--promo-show-once", config.promo.showOnce, "Show the promotion only once");
    cli.add_option("--assets", config.assets, "Serve files from this folder in place of generated content (same paths)")
        ->check(CLI::ExistingDirectory);
    cli.add_flag("--no-ssdp", noSsdp, "Do not answer searches (and do not join the multicast group)");
    cli.add_option("--ssdp-port", config.ssdpSettings.port, "Port of the search")->capture_default_str()->check(CLI::Range(1, 65535));
    cli.add_option("--mx-scale", config.ssdpSettings.mxScale, "Scale of the answer delays (0 answers at once)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 10.0));
    cli.add_option("--threads", config.listener.threads, "Connections each listener serves at once")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    cli.add_option("--keep-alive-timeout", config.listener.keepAliveTimeoutSeconds, "Seconds an idle connection stays open")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600));
    cli.footer(footer());
    // CLI11 also throws for --help and --version. cli.exit prints the text or the error message
    // and returns zero just for the successful cases.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version are done; every mistake in the arguments is 2, as the checks below say.
        return cli.exit(e) == 0 ? 0 : 2;
    }

    std::string error;
    // The specs are parsed after the whole command line, so boxDefaults is final and "--box A
    // --volume 30" means the same as "--volume 30 --box A". The first bad spec ends the program.
    for (const std::string& spec : boxSpecs) {
        auto box = parseBoxSpec(spec, boxDefaults, error);
        if (!box) {
            std::cerr << "kalvo-box-sim: --box " << spec << ": " << error << "\n";
            return 2;
        }
        config.boxes.push_back(std::move(*box));
    }
    if (!contentSpec.empty()) {
        // The content server's spec goes through the same parser as a box's, but just the address
        // and the faults of the result are used.
        auto content = parseBoxSpec(contentSpec, boxDefaults, error, false);
        if (!content) {
            std::cerr << "kalvo-box-sim: --content " << contentSpec << ": " << error << "\n";
            return 2;
        }
        config.content = content->address;
        config.contentFaults = content->faults;
    }
    // Without --content, config.content stays empty; that alone is fine as long as there is at
    // least one box.
    if (config.boxes.empty() && !config.content) {
        std::cerr << "kalvo-box-sim: nothing to emulate: give at least one --box or --content (see --help)\n";
        return 2;
    }
    config.promo.enabled = promoKind != "off";
    // The last branch takes both "app" and "off". For "off" the action carries no meaning, since
    // enabled has just been set to false.
    config.promo.action = promoKind == "zap" ? PromoAction::zap
        : promoKind == "url"                 ? PromoAction::url
        : promoKind == "none"                ? PromoAction::none
                                             : PromoAction::app;
    // The window is parsed whatever --promo says, so a malformed one ends with status 2 even
    // together with "--promo off".
    if (!parsePromoWindow(promoWindow, config.promo)) {
        std::cerr << "kalvo-box-sim: --promo-window " << promoWindow << ": expected MM-DD:MM-DD\n";
        return 2;
    }
    // Without the option config.boxApps keeps its initial value. splitText drops empty pieces, so
    // "a,,b" gives two ids.
    if (!boxApps.empty())
        config.boxApps = splitText(boxApps, ',');
    // A run with just the content server has nothing to announce, so it leaves the search off even
    // without --no-ssdp.
    config.ssdp = !noSsdp && !config.boxes.empty();
    // One --seed drives both the programmes and the random answer delays, so it is copied once
    // parsing has settled it.
    config.ssdpSettings.seed = config.guide.seed;

    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A thread inherits the mask of the thread that creates it, so this has to come before the
    // simulator can start any. With an unblocked thread around, a SIGTERM could be delivered there
    // and end the process by its default action, skipping the orderly stop. sigwait also requires
    // its signals to be blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that closes its connection early then causes a failed write (EPIPE) instead of
    // ending the whole emulator.
    std::signal(SIGPIPE, SIG_IGN);

    // config is moved from here on and must not be read again.
    Simulator simulator(std::move(config));
    if (!simulator.start(error)) {
        std::cerr << "kalvo-box-sim: " << error << "\n";
        // A start that fails may come after some listeners are already up, so stop is called on
        // this path too.
        simulator.stop();
        return 1;
    }
    for (const std::string& line : simulator.listening())
        std::printf("%s\n", line.c_str());
    // Printed after the listener lines and only once start has succeeded, so a script may wait for
    // this line before it connects.
    std::printf("ready\n");
    // stdout is usually fully buffered when it is a pipe. Without the flush a waiting parent
    // process would not see these lines while main sleeps in sigwait.
    std::fflush(stdout);

    int signal = 0;
    // A stop signal that arrived during the start has stayed pending since it was blocked, so it
    // is not lost: sigwait then returns at once.
    sigwait(&stopSignals, &signal);
    simulator.stop();
    return 0;
}
