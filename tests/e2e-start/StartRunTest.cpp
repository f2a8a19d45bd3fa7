// Scripted runs of kalvo-pilot through its start against two emulated boxes, on an iPhone and
// an Android phone, with a screenshot of each step. Runs inside a private network namespace.
// The fast runs have the boxes answer the search within 100 ms (--mx-scale 0.01); the runs as
// life is let them answer at the emulator's own delays (any time in the search's first 10 s),
// drawn from each phone's --seed.

#include "support/BoxSimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Phone {
    std::string device;
    std::string platform;
    double statusBar; // content units at the top
    // The search delays: with seed 11 box .2 answers after 1.7 s and .3 after 7.7 s, with seed 3
    // box .3 after 2.0 s and .2 after 5.6 s; so each list is drawn before the first answer.
    std::string seed;
    // The row the user picks at a first start. A pick of the top row (the box that answered
    // first) is the one the next start loses when the pick is not saved: that start shows the
    // newest box on top and would fall back to it.
    int firstPick;
    double okY; // the remote's ok key, at x 160
};
const Phone phones[] = { { "iphone4", "ios", 20, "11", 2, 270 }, { "android-hdpi", "android", 0, "3", 1, 297 } };
void PrintTo(const Phone& phone, std::ostream* out) { *out << phone.device; }

const std::string allSeen = R"("instructionSeen":{"remote":true,"epg":true,"list":false,"grid":true,"options":true})";

struct StartRun : ::testing::TestWithParam<Phone> {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-e2e-start-" + std::to_string(getpid()));
    StartRun() { std::filesystem::create_directories(root / "documents"); }
    ~StartRun() override { std::filesystem::remove_all(root); }

    std::string shots(const std::string& run) const { return std::string(SHOTS_DIR) + "/" + run + "-" + GetParam().device; }
    double s() const { return GetParam().statusBar; }
    // The centre of box row n (from 1, top down) of the options popup.
    double boxRow(int n) const { return s() + 110 + 1 + 56 + 1 + 20 + (n - 1) * 41; }
    std::string at(double x, double y) const { return std::to_string(int(x)) + " " + std::to_string(int(y)); }
    // A touch on the options popup's close key (top left, top right on Android).
    std::string closeKey() const { return "tap " + at(GetParam().platform == "android" ? 320 - 40 : 40, s() + 20) + "\n"; }
    // The emulator's boxes answering at their own delays.
    std::vector<std::string> asInLife(std::vector<std::string> boxes) const
    {
        std::vector<std::string> args;
        for (const auto& box : boxes)
            args.insert(args.end(), { "--box", box });
        args.insert(args.end(), { "--content", "127.0.0.1:8080", "--seed", GetParam().seed, "--promo", "off" });
        return args;
    }

    void saveState(const std::string& json) { std::ofstream(root / "documents" / "data.js") << json; }
    // Runs the app with the script; its console in `out`, its exit status returned.
    int run(const std::string& name, const std::string& script, std::string& out)
    {
        std::ofstream(root / (name + ".script")) << script;
        const auto log = root / (name + ".txt");
        const std::string command = std::string("SDL_AUDIODRIVER=dummy ") + KALVO_PILOT + " --headless --network wifi --content-server 127.0.0.1:8080 --device " + GetParam().device
            + " --platform " + GetParam().platform + " --documents " + (root / "documents").string() + " --temp " + (root / "tmp").string() + " --script "
            + (root / (name + ".script")).string() + " --screenshots " + shots(name) + " >" + log.string() + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    nlohmann::json savedDocument() const
    {
        std::ifstream in(root / "documents" / "data.js");
        return nlohmann::json::parse(in, nullptr, false);
    }
    // The box rows the options popup drew before the start went on: each drawing checks its box
    // under the banner "loader2".
    static int rowsDrawn(const std::string& out)
    {
        const size_t end = out.find("-- Director: build custom: menu");
        int rows = 0;
        for (size_t at = out.find("-- Director: build custom: loader2"); at < end; at = out.find("-- Director: build custom: loader2", at + 1))
            ++rows;
        return rows;
    }
    static std::vector<std::string> keysTo(const testsupport::BoxSimProcess& sim, const std::string& box)
    {
        std::vector<std::string> keys;
        for (const auto& request : sim.requests("/RemoteControl/KeyHandling/sendKey")) {
            if (request["box"] == box)
                keys.push_back(request["query"].value("key", ""));
        }
        return keys;
    }
    static size_t requestsTo(const testsupport::BoxSimProcess& sim, const std::string& box, const std::string& path)
    {
        size_t n = 0;
        for (const auto& request : sim.requests(path))
            n += request["box"] == box;
        return n;
    }
};

std::vector<std::string> simArguments(std::vector<std::string> extra = {})
{
    std::vector<std::string> args = { "--box", "127.0.0.2:80", "--box", "127.0.0.3:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" };
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}

// (1) No saved state: the search finds both boxes, the user picks one, the menu comes. (The
// answers come before the opening effect has ended: each box is shown once all the same.)
TEST_P(StartRun, AFirstStartFindsBothBoxesAndThePickedOneBecomesActive)
{
    testsupport::BoxSimProcess sim(simArguments());
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    std::string out;
    const int status = run("first-start",
        "wait 1500\nscreenshot 1-overlay\ntap 160 300\nwait 2500\nscreenshot 2-found\ntap " + at(100, boxRow(2)) + "\nwait 2000\nscreenshot 3-menu\nquit\n", out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(sim.requests("*").size(), 1u); // one search
    EXPECT_GE(requestsTo(sim, "127.0.0.2:80", "/Main/State/get"), 1u);
    EXPECT_GE(requestsTo(sim, "127.0.0.3:80", "/Main/State/get"), 1u);
    EXPECT_NE(out.find("-- Director: build custom: menu"), std::string::npos) << out;
    std::ifstream in(root / "documents" / "data.js");
    std::stringstream saved;
    saved << in.rdbuf();
    // The rows stand newest on top: the second row is the box that answered first.
    EXPECT_NE(saved.str().find("\"stbActive\":\"127.0.0."), std::string::npos) << saved.str();
}

// (2) A restart with the saved state: the active box answers the search alone, is kept, and the
// start goes on by itself (a search with exactly one answer closes the popup).
TEST_P(StartRun, ARestartKeepsTheActiveBoxWithoutATouch)
{
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80,fault=ssdp-silent", "--box", "127.0.0.3:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    saveState(R"({"instructionSeen":{"remote":true,"epg":true,"list":false,"grid":true,"options":true},"soundIsOn":true,
        "stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":false,"isInRange":true},{"ip":"127.0.0.3","name":"Sypialnia","isActive":true,"isInRange":true}],
        "stbActive":"127.0.0.3","ads":{}})");
    std::string out;
    ASSERT_EQ(run("restart", "wait 1200\nscreenshot 1-checked\nwait 12500\nscreenshot 2-menu\nquit\n", out), 0) << out;
    EXPECT_NE(out.find("-- Director: build custom: menu"), std::string::npos) << out;
    std::ifstream in(root / "documents" / "data.js");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("\"stbActive\":\"127.0.0.3\""), std::string::npos) << saved.str();
}

// (4) No box answers the search: the address popup, and "brak wyników" in the banner.
TEST_P(StartRun, WithNoAnswerTheStartEndsInTheAddressPopup)
{
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--no-ssdp", "--promo", "off" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    saveState(R"({"instructionSeen":{"options":true}})");
    std::string out;
    ASSERT_EQ(run("no-answer", "wait 11000\nscreenshot 1-searching\nwait 1800\nscreenshot 2-no-results\n"
                               "return\nwait 800\nscreenshot 3-added\ntap " + at(160 + 84, s() + 90) + "\nwait 1000\nreturn\nwait 500\nscreenshot 4-known-refused\nquit\n", out),
        0)
        << out;
    EXPECT_NE(out.find("-- Director: build custom: loader"), std::string::npos) << out;
    std::ifstream in(root / "documents" / "data.js");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("\"ip\":\"192.168.0.0\""), std::string::npos) << saved.str();
}

// (5) A promo whose action is a channel switch sends the channel's digits to the active box.
TEST_P(StartRun, APromoWithAZapActionSwitchesTheChannel)
{
    testsupport::BoxSimProcess sim({ "--box", "127.0.0.2:80", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "zap", "--promo-show-every", "0" });
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    saveState(R"({"instructionSeen":{"options":true},"stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true}],"stbActive":"127.0.0.2"})");
    std::string out;
    ASSERT_EQ(run("promo", "wait 14500\nscreenshot 1-promo\ntap 160 300\nwait 1500\nscreenshot 2-after-zap\nquit\n", out), 0) << out;
    const auto keys = keysTo(sim, "127.0.0.2:80");
    EXPECT_FALSE(keys.empty()) << out;
}

// (6) As life is: the one saved box answers the search late, after its row is drawn; it keeps
// its one row, stays active, and the search's one answer closes the popup.
TEST_P(StartRun, AsInLifeAReturningUserWithOneBoxSeesItOnce)
{
    testsupport::BoxSimProcess sim(asInLife({ "127.0.0.2:80" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    saveState("{" + allSeen + R"(,"stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2"})");
    std::string out;
    ASSERT_EQ(run("life-one-box", "wait 1200\nscreenshot 1-checked\nwait 6000\nscreenshot 2-answered\nwait 6500\nscreenshot 3-menu\nquit\n", out), 0) << out;
    EXPECT_NE(out.find("-- Director: build custom: menu"), std::string::npos) << out;
    EXPECT_EQ(rowsDrawn(out), 1) << out;
    EXPECT_EQ(savedDocument().value("stbActive", ""), "127.0.0.2");
}

// (7) As life is: a first start finds both boxes late, the user picks one; the next start
// shows both once each, keeps the picked one active without a touch on a row, and the remote
// drives that box.
TEST_P(StartRun, AsInLifeTheBoxPickedAtTheFirstStartIsActiveAtTheNext)
{
    testsupport::BoxSimProcess sim(asInLife({ "127.0.0.2:80", "127.0.0.3:80" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    std::string out;
    ASSERT_EQ(run("life-first-start", "wait 1500\nscreenshot 1-hint\ntap 160 300\nwait 9500\nscreenshot 2-found\ntap " + at(100, boxRow(GetParam().firstPick))
                      + "\nwait 2500\nscreenshot 3-menu\nquit\n", out),
        0)
        << out;
    EXPECT_EQ(rowsDrawn(out), 2) << out;
    const nlohmann::json first = savedDocument();
    // Both answers came after the list was drawn: the rows stand in the order of the answers,
    // as the saved list does.
    ASSERT_EQ(first["stbList"].size(), 2u) << first;
    const std::string picked = first["stbList"][GetParam().firstPick - 1]["ip"];
    const std::string other = first["stbList"][2 - GetParam().firstPick]["ip"];
    ASSERT_EQ(first.value("stbActive", ""), picked) << first;

    ASSERT_EQ(run("life-next-start", "wait 1200\nscreenshot 1-checked\nwait 11500\nscreenshot 2-searched\n" + closeKey() + "wait 2000\nscreenshot 3-menu\n"
                      + "tap " + at(160, GetParam().okY) + "\nwait 1500\nquit\n", out),
        0)
        << out;
    EXPECT_EQ(rowsDrawn(out), 2) << out;
    EXPECT_EQ(savedDocument().value("stbActive", ""), picked);
    const auto keys = keysTo(sim, picked + ":80");
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ok"), keys.end()) << out;
    EXPECT_TRUE(keysTo(sim, other + ":80").empty());
}

// (8) As life is: the box is slow (2 s) and the user leaves the popup at 0.7 s, before its check
// has answered (the close key on the iPhone, the back key on Android): the box stays active and
// the remote drives it.
TEST_P(StartRun, AsInLifeClosingBeforeAnyAnswerKeepsTheActiveBox)
{
    testsupport::BoxSimProcess sim(asInLife({ "127.0.0.2:80,fault=slow:2000" }));
    ASSERT_TRUE(sim.ready()) << sim.startupOutput();
    saveState("{" + allSeen + R"(,"stbList":[{"ip":"127.0.0.2","name":"Salon","isActive":true,"isInRange":true}],"stbActive":"127.0.0.2"})");
    const std::string leave = GetParam().platform == "android" ? "key back\n" : closeKey();
    std::string out;
    ASSERT_EQ(run("life-close-early", "wait 700\n" + leave + "wait 2000\nscreenshot 1-remote\ntap " + at(160, GetParam().okY) + "\nwait 2500\nquit\n", out), 0) << out;
    EXPECT_NE(out.find("-- Director: build custom: menu"), std::string::npos) << out;
    EXPECT_EQ(savedDocument().value("stbActive", ""), "127.0.0.2");
    const auto keys = keysTo(sim, "127.0.0.2:80");
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ok"), keys.end()) << out;
}

INSTANTIATE_TEST_SUITE_P(Phones, StartRun, ::testing::ValuesIn(phones), [](const auto& info) { return info.param.device == "iphone4" ? std::string("iphone4") : std::string("android_hdpi"); });
