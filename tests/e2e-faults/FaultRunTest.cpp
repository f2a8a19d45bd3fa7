// Fault runs of kalvo-pilot against kalvo-box-sim in a private network namespace. Each run starts
// the app, walks the screens (the remote, the guide's timeline, the programme details, the
// timeline's list, the grid and the channel list scrolled, the options popup), sets a fault,
// walks them again under it, lifts the fault, picks the box again and walks them once more.
// Each run must end by itself with status 0, the loop's watchdog must see no turn longer than
// 100 ms, and once the fault is over the box must get the keys again. The screenshots stay in
// SHOTS_DIR for people to look at.

#include "e2e-faults/PilotProcess.h"
#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* box = "127.0.0.2:80";

const std::string knownBox = R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,
    "stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2","ads":{}})";
const std::string noBox = R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,"stbList":[],"stbActive":"000.000.000.000","ads":{}})";

// The emulator, which a run may end and start again on the same addresses.
struct Emulator {
    std::vector<std::string> arguments;
    std::unique_ptr<testsupport::BoxSimProcess> process;
    // The request log of every emulator of the run, in order.
    std::vector<nlohmann::json> earlierLog;

    void start() { process = std::make_unique<testsupport::BoxSimProcess>(arguments); }
    void stop()
    {
        for (auto& request : process->log())
            earlierLog.push_back(request);
        process.reset();
    }
    std::vector<nlohmann::json> log() const
    {
        auto all = earlierLog;
        if (process) {
            for (auto& request : process->log())
                all.push_back(request);
        }
        return all;
    }
    void fault(const std::string& who, const std::string& faults) const
    {
        EXPECT_EQ(testsupport::httpGet("127.0.0.1", 8080, "/_sim/fault?box=" + who + "&fault=" + faults), 200) << who << " " << faults;
    }
};

struct FaultCase {
    std::string name;
    std::string boxSpec = box;               // --box
    std::string contentSpec = "127.0.0.1:8080"; // --content
    std::string savedState = knownBox;
    std::function<void(Emulator&)> faultOn;
    std::function<void(Emulator&)> faultOff;
    std::string onScript;  // script lines when the fault begins (network changes)
    std::string offScript; // script lines once it is over, before the last walk
};

// Back to a known place from wherever a fault left the screens (a details popup that waited for
// its programmes the whole time keeps every tap of that walk, then takes the next walk's taps once
// it can): the back key closes the popups on top one at a time, and once none is left it asks
// whether to leave the app, which is answered "Nie". The screen under them stays, with the menu.
// One press more than there can be popups, so that the question is surely the alert on top (a
// Wi-Fi alert under it has one button only).
const std::string closePopups = "key back\nwait 1200\nkey back\nwait 1200\nkey back\nwait 600\nalert 2\nwait 800\n";

// The remote (menu button "pilot", which also brings back its own pad) and its ok.
const std::string remoteOk = "tap 30 45\nwait 1500\ntap 160 270\nwait 800\n";

// Across the timeline, then the finger held still before it lifts: the speed measured last is then
// nought and nothing coasts (coasting slows per frame, so on a loaded machine a fling outlasts
// any wait, and the tap after it would only stop it).
const std::string stillDrag = "down 280 400\nmove 240 390\nwait 50\nmove 200 380\nwait 50\nmove 160 370\nwait 50\nmove 120 360\nwait 50\n"
                              "move 80 350\nwait 300\nmove 80 350\nwait 100\nup 80 350\nwait 1000\n";

// One walk over the screens, from the remote back to it; `ok` is sent at its start and end. Where
// a fault hides the guide buttons, their taps do nothing and the walk stays on the remote (the
// toggle's tap then lands on the remote's "tv" pad, which "pilot" undoes).
std::string walk(const std::string& tag)
{
    return closePopups + remoteOk +
           "tap 100 45\nwait 2500\n"                 // EPG: the timeline
           "screenshot " + tag + "-epg\n"
           + stillDrag +                             // scrolled to later hours
           "tap 250 170\nwait 1500\n"                // a programme: its details
           "screenshot " + tag + "-details\n"
           + closePopups +                           // closed: powrót only goes back to its channel page
           "tap 40 90\nwait 2000\n"                  // the timeline's toggle: its list by day
           "screenshot " + tag + "-epg-list\n"
           "tap 170 45\nwait 2000\n"                 // kanały: the grid
           "drag 160 400 160 150 600\nwait 1500\n"
           "screenshot " + tag + "-grid\n"
           "tap 40 90\nwait 2000\n"                  // the grid's toggle: the channel list, now/next
           "drag 160 400 160 200 600\nwait 1500\n"
           "screenshot " + tag + "-list\n"
           "tap 300 45\nwait 2500\n"                 // opcje: the options popup
           "screenshot " + tag + "-options\n"
           + closePopups + remoteOk + "screenshot " + tag + "-remote\n";
}

// A visit to the options popup while the box is silent leaves no box chosen: once the fault is
// over the user opens it again, its check answers (and the automatic choice takes the box back),
// and a tap on the box's row (the first under the sound switch) picks it and closes the popup, so
// that the programme data is downloaded anew. Where the check has not answered yet, the tap probes
// the box once more and the popup stays, for the next walk to close.
std::string pickBox(const std::string& tag)
{
    return "tap 300 45\nwait 6000\nscreenshot " + tag + "-picking\ntap 120 208\nwait 4000\n";
}

std::string okKeysFrom(const std::vector<nlohmann::json>& log, size_t from, int& count)
{
    count = 0;
    std::string keys;
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i]["path"] == "/RemoteControl/KeyHandling/sendKey" && log[i]["box"] == box) {
            const std::string key = log[i]["query"].value("key", "");
            count += key == "ok";
            keys += key + " ";
        }
    }
    return keys;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const FaultCase cases[] = {
    // The answers held back all come once the fault ends: time for them before the popups go.
    { .name = "hang", .faultOn = [](Emulator& e) { e.fault(box, "hang"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); }, .offScript = "wait 6000\n" },
    { .name = "refuse", .faultOn = [](Emulator& e) { e.fault(box, "refuse"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "garbage", .faultOn = [](Emulator& e) { e.fault(box, "nonjson"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "cut", .faultOn = [](Emulator& e) { e.fault(box, "truncate@/EPG+drop@/Live"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "error", .faultOn = [](Emulator& e) { e.fault(box, "http500+error-lists"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "restart", .faultOn = [](Emulator& e) { e.stop(); }, .faultOff = [](Emulator& e) { e.start(); ASSERT_TRUE(e.process->ready()) << e.process->startupOutput(); } },
    // Down from the start: no apps button, no promo, the logos fall back.
    { .name = "content", .contentSpec = "127.0.0.1:8080,fault=http500", .faultOn = [](Emulator&) {}, .faultOff = [](Emulator& e) { e.fault("content", "none"); } },
    { .name = "ssdptwice", .boxSpec = std::string(box) + ",fault=ssdp-twice", .savedState = noBox, .faultOn = [](Emulator& e) { e.fault(box, "refuse"); },
        .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    // Mobile data: the box is out of reach meanwhile; the first request that fails raises the
    // Wi-Fi alert, which clears the chosen box and takes the walk's taps while it is up. Back on
    // Wi-Fi the user dismisses it (and, as after every fault, picks the box again).
    { .name = "mobile", .faultOn = [](Emulator& e) { e.fault(box, "refuse"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); },
        .onScript = "network mobile\n", .offScript = "network wifi\nwait 3000\nalert 1\nwait 1000\n" },
};

// Failures name the case, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

struct FaultRun : ::testing::TestWithParam<FaultCase> {};

}

TEST_P(FaultRun, TheLoopKeepsTurningNothingCrashesAndTheAppRecovers)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const FaultCase& c = GetParam();
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-fault-run-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << c.savedState;

    Emulator emulator { { "--box", c.boxSpec, "--content", c.contentSpec, "--mx-scale", "0.01", "--promo", "off" } };
    emulator.start();
    ASSERT_TRUE(emulator.process->ready()) << emulator.process->startupOutput();

    // The start's search runs 12 s; the menu and the remote follow.
    const std::string script = "wait 15500\n" + walk(c.name + "-1-before") + "hold fault-on\n" + c.onScript + walk(c.name + "-2-during") + "hold fault-off\n" + c.offScript
        + closePopups + pickBox(c.name + "-3") + "wait 2000\n" + walk(c.name + "-3-after") + "quit\n";
    size_t recoveredFrom = 0;
    const auto result = testsupport::runPilot(KALVO_PILOT, { .root = root, .screenshots = SHOTS_DIR, .watchdogMs = testsupport::turnLimitMs }, script, [&](const std::string& hold, pid_t) {
        if (hold == "fault-on") {
            c.faultOn(emulator);
        } else {
            c.faultOff(emulator);
            recoveredFrom = emulator.log().size();
        }
    });
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_TRUE(result.slowTurns.empty()) << ::testing::PrintToString(result.slowTurns);
    EXPECT_GE(result.longestTurnMs, 0) << "no watchdog figure";
    std::cout << "fault run " << c.name << ": the longest turn of the loop " << result.longestTurnMs << " ms" << std::endl;

    int oks = 0;
    const std::string keys = okKeysFrom(emulator.log(), recoveredFrom, oks);
    EXPECT_EQ(oks, 2) << "keys after the fault: " << keys << "\n" << result.console;
    // Nothing odd was saved: the one box, once.
    const std::string saved = readFile(root / "documents" / "data.js");
    EXPECT_NE(saved.find("\"ip\":\"127.0.0.2\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"ip\":\"127.0.0.2\""), saved.rfind("\"ip\":\"127.0.0.2\"")) << saved;
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultRun, ::testing::ValuesIn(cases), [](const auto& info) { return info.param.name; });

// A first start on an iPhone (no back key) while the one saved box is silent: it answers neither
// its check nor the search. Every popup of the start closes by touch alone: the options popup's
// hint goes by itself when the search ends without an answer, then the address popup, the options
// popup, the remote's hint and the promo over it (its document is slow, so that it opens while the
// hint slides away) are closed by touch. Once the box answers again, the options popup opened from
// the menu picks it and the remote's ok reaches it: nothing left over the screen swallows touches.
TEST(StartByTouch, EveryPopupOfTheStartClosesByTouchWhileTheBoxIsSilent)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-fault-run-" + std::to_string(getpid()) + "-by-touch");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << R"({"stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2"})";

    Emulator emulator { { "--box", std::string(box) + ",fault=hang+ssdp-silent", "--content", "127.0.0.1:8080,fault=slow:3000@/xmltv/lib/pilot/kalvoPadPromo.json", "--promo",
        "app", "--promo-show-every", "0" } };
    emulator.start();
    ASSERT_TRUE(emulator.process->ready()) << emulator.process->startupOutput();

    const std::string tag = "by-touch-";
    const std::string script = "wait 2000\nscreenshot " + tag + "1-hint\n"
        "wait 11500\nscreenshot " + tag + "2-address\n" // the search ended without an answer at 12 s
        "tap 40 40\nwait 1000\nscreenshot " + tag + "3-options\n" // the address popup's close key
        "tap 40 40\nwait 3350\n"                        // the options popup's: the remote and its hint
        "tap 160 300\nwait 1500\nscreenshot " + tag + "4-promo\n" // the hint; the promo opens meanwhile
        "tap 50 45\nwait 1500\n"                        // the promo's close
        "tap 160 300\nwait 1000\nscreenshot " + tag + "5-remote\n" // the hint, had the promo come first
        "hold box-back\n"
        "tap 300 45\nwait 4000\nscreenshot " + tag + "6-options\n" // opcje: the box answers its check
        "tap 120 208\nwait 2500\n"                      // its row: picked, the popup closes
        "tap 160 270\nwait 1500\nscreenshot " + tag + "7-remote\nquit\n";
    size_t backFrom = 0;
    const auto result = testsupport::runPilot(KALVO_PILOT, { .root = root, .screenshots = SHOTS_DIR, .watchdogMs = testsupport::turnLimitMs }, script, [&](const std::string&, pid_t) {
        emulator.fault(box, "none");
        backFrom = emulator.log().size();
    });
    ASSERT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_TRUE(result.slowTurns.empty()) << ::testing::PrintToString(result.slowTurns);
    EXPECT_NE(result.console.find("-- Director: build custom: menu"), std::string::npos) << result.console;
    int oks = 0;
    const std::string keys = okKeysFrom(emulator.log(), backFrom, oks);
    EXPECT_EQ(oks, 1) << "keys once the box answered: " << keys << "\n" << result.console;
    std::filesystem::remove_all(root);
}
