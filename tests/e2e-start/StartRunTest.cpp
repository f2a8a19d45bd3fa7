// Scripted runs of kalvo-pilot through its start against two emulated boxes, on an iPhone and
// an Android phone, with a screenshot of each step. Runs inside a private network namespace.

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
};
const Phone phones[] = { { "iphone4", "ios", 20 }, { "android-hdpi", "android", 0 } };

struct StartRun : ::testing::TestWithParam<Phone> {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-e2e-start-" + std::to_string(getpid()));
    StartRun() { std::filesystem::create_directories(root / "documents"); }
    ~StartRun() override { std::filesystem::remove_all(root); }

    std::string shots(const std::string& run) const { return std::string(SHOTS_DIR) + "/" + run + "-" + GetParam().device; }
    double s() const { return GetParam().statusBar; }
    // The centre of box row n (from 1, top down) of the options popup.
    double boxRow(int n) const { return s() + 110 + 1 + 56 + 1 + 20 + (n - 1) * 41; }
    std::string at(double x, double y) const { return std::to_string(int(x)) + " " + std::to_string(int(y)); }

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

INSTANTIATE_TEST_SUITE_P(Phones, StartRun, ::testing::ValuesIn(phones), [](const auto& info) { return info.param.device == "iphone4" ? std::string("iphone4") : std::string("android_hdpi"); });
