// Fault runs of kalvo-pilot against kalvo-box-sim in a private network namespace. Each run starts
// the app, walks the screens (the remote, the guide's timeline, the programme details, the
// channel list and grid scrolled, the options popup), sets a fault, walks them again under it,
// lifts the fault and walks them once more. Each run must end by itself with status 0, the
// loop's watchdog must see no turn longer than 100 ms, and once the fault is over the box must
// get the keys again. The screenshots stay in SHOTS_DIR for people to look at.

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

// Under the sanitizers every turn costs several times as much: the limit grows with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr double turnLimitMs = 400;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double turnLimitMs = 400;
#else
constexpr double turnLimitMs = 100;
#endif
#else
constexpr double turnLimitMs = 100;
#endif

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
    std::string pending;   // not yet passing: why (the run is skipped)
};

// One walk over the screens, from the remote back to it; `ok` is sent at its start and end.
std::string walk(const std::string& tag)
{
    // From wherever a fault left the screens: powrót (the details) or zamknij (the options), or
    // the remote's own menu button; then the remote itself and its ok.
    const std::string home = "tap 40 45\nwait 1000\ntap 30 40\nwait 1500\ntap 160 270\nwait 800\n";
    return home +
           "tap 100 40\nwait 2500\n"         // EPG: the timeline
           "screenshot " + tag + "-epg\n"
           "drag 400 600 200 500 300\nwait 500\n" // scrolled across and down
           "tap 250 160\nwait 1500\n"        // a programme: its details
           "screenshot " + tag + "-details\n"
           // powrót; where a fault kept the details shut, that is the remote's menu button
           "tap 40 45\nwait 800\n"
           "tap 100 40\nwait 1500\n"
           "tap 60 90\nwait 2000\n"          // the timeline's list
           "drag 160 400 160 200 300\nwait 500\n"
           "tap 170 40\nwait 2000\n"         // kanały: the grid
           "drag 160 400 160 150 300\nwait 500\n"
           "screenshot " + tag + "-grid\n"
           "tap 60 90\nwait 2000\n"          // the channel list
           "drag 160 400 160 200 300\nwait 500\n"
           "tap 300 40\nwait 1500\n"         // opcje: the options popup
           "screenshot " + tag + "-options\n"
           "tap 40 40\nwait 1500\n"          // closed
           + home + "screenshot " + tag + "-remote\n";
}

// Back to a known place from wherever the walk under a fault left the screens (a details popup
// that waited for its programmes the whole time keeps every tap of that walk, then takes the
// next walk's taps once it can): the back key closes the popups on top one at a time, and once
// none is left it asks whether to leave the app, which is answered "Nie". The screen under them
// stays, with the menu.
const std::string closePopups = "key back\nwait 1500\nkey back\nwait 1500\nkey back\nwait 1500\nalert 2\nwait 1000\n";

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
    // The answers held back all come once the fault ends: time for them, then the popups go.
    { .name = "hang", .faultOn = [](Emulator& e) { e.fault(box, "hang"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); }, .offScript = "wait 6000\n" + closePopups },
    { .name = "refuse", .faultOn = [](Emulator& e) { e.fault(box, "refuse"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "garbage", .faultOn = [](Emulator& e) { e.fault(box, "nonjson"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "cut", .faultOn = [](Emulator& e) { e.fault(box, "truncate@/EPG+drop@/Live"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "error", .faultOn = [](Emulator& e) { e.fault(box, "http500+error-lists"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    { .name = "restart", .faultOn = [](Emulator& e) { e.stop(); }, .faultOff = [](Emulator& e) { e.start(); ASSERT_TRUE(e.process->ready()) << e.process->startupOutput(); } },
    // Down from the start: no apps button, no promo, the logos fall back.
    { .name = "content", .contentSpec = "127.0.0.1:8080,fault=http500", .faultOn = [](Emulator&) {}, .faultOff = [](Emulator& e) { e.fault("content", "none"); } },
    { .name = "ssdptwice", .boxSpec = std::string(box) + ",fault=ssdp-twice", .savedState = noBox, .faultOn = [](Emulator& e) { e.fault(box, "refuse"); },
        .faultOff = [](Emulator& e) { e.fault(box, "none"); } },
    // Mobile data: the box is out of reach meanwhile, and the Wi-Fi alert clears the chosen box.
    // Back on Wi-Fi the user dismisses the alert if one is up, closes the popups and picks the
    // box in the options popup (opcje): its check answers, then a tap on its row (the first row
    // under the sound switch) closes the popup and the programme data is downloaded anew.
    { .name = "mobile", .faultOn = [](Emulator& e) { e.fault(box, "refuse"); }, .faultOff = [](Emulator& e) { e.fault(box, "none"); }, .onScript = "network mobile\n",
        .offScript = "network wifi\nwait 3000\nalert 1\nwait 1000\n" + closePopups + "tap 300 40\nwait 6000\nscreenshot mobile-3-after-picking\ntap 120 208\nwait 4000\n" },
};

struct FaultRun : ::testing::TestWithParam<FaultCase> {};

}

TEST_P(FaultRun, TheLoopKeepsTurningNothingCrashesAndTheAppRecovers)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const FaultCase& c = GetParam();
    if (!c.pending.empty())
        GTEST_SKIP() << c.pending;
    const auto root = std::filesystem::temp_directory_path() / ("kalvo-fault-run-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    std::ofstream(root / "documents" / "data.js") << c.savedState;

    Emulator emulator { { "--box", c.boxSpec, "--content", c.contentSpec, "--mx-scale", "0.01", "--promo", "off" } };
    emulator.start();
    ASSERT_TRUE(emulator.process->ready()) << emulator.process->startupOutput();

    // The start's search runs 12 s; the menu and the remote follow.
    const std::string script = "wait 15500\n" + walk(c.name + "-1-before") + "hold fault-on\n" + c.onScript + walk(c.name + "-2-during") + "hold fault-off\n" + c.offScript
        + "wait 2000\n" + walk(c.name + "-3-after") + "quit\n";
    size_t recoveredFrom = 0;
    const auto result = testsupport::runPilot(KALVO_PILOT, { .root = root, .screenshots = SHOTS_DIR, .watchdogMs = turnLimitMs }, script, [&](const std::string& hold, pid_t) {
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
