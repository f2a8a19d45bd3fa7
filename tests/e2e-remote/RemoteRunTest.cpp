// kalvo-pilot against kalvo-box-sim in a private network namespace: the real start (splash,
// the options popup's search, the menu) to the remote, a press of every pad's keys, swipes,
// "Zażółć" typed in the keyboard popup and the bottom bar's keys. The emulator's request log
// must hold each key as sent, and the read-out must follow the emulator's volume. The
// screenshots stay in SHOTS_DIR for people to look at.

#include "support/BoxSimProcess.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Keys = std::vector<std::string>;

// Where the app puts its keys on a device, in content units.
struct Layout {
    double width, height, statusBar, pixelScale;

    double middle() const { return width / 2; }
    double middleHeight() const { return height - 240 - statusBar; }
    double spaceFromTop() const { return 100 + statusBar; }
};

class Script {
public:
    explicit Script(const Layout& layout)
        : l(layout) {}

    void tap(double x, double y) { line("tap " + number(x) + " " + number(y)), line("wait 150"); }
    void line(const std::string& text) { m_text << text << "\n"; }
    void tab(const char* name)
    {
        const double offsets[] = { -120, -40, 40, 120 };
        const char* tabs[] = { "tv", "multi", "rec", "abc" };
        for (int i = 0; i < 4; ++i) {
            if (std::string(tabs[i]) == name)
                tap(l.middle() + offsets[i], 70 + l.statusBar);
        }
        line("wait 100");
    }
    std::string text() const { return m_text.str(); }

    const Layout& l;

private:
    static std::string number(double value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    std::ostringstream m_text;
};

// Writes the whole run and the keys the box must receive, in order.
std::string remoteRun(const Layout& l, const std::string& device, Keys& keys)
{
    Script s(l);
    const double cx = l.middle();
    // The options popup's search ends after 12 s and closes it by itself; the menu follows.
    s.line("wait 14500");
    s.line("screenshot " + device + "-multi");

    const double okY = l.height / 2 + 30;
    s.tap(cx, okY), s.tap(cx, okY - 70), s.tap(cx, okY + 70), s.tap(cx - 80, okY), s.tap(cx + 80, okY);
    keys.insert(keys.end(), { "ok", "up", "down", "left", "right" });

    // Swipes on empty space beside the d-pad.
    const double swipeY = 190;
    s.line("drag 10 " + std::to_string(swipeY) + " 170 " + std::to_string(swipeY) + " 300"), s.line("wait 150");
    s.line("drag 310 " + std::to_string(swipeY) + " 150 " + std::to_string(swipeY) + " 300"), s.line("wait 150");
    s.line("drag 10 350 10 200 300"), s.line("wait 150");
    s.line("drag 10 200 10 350 300"), s.line("wait 150");
    keys.insert(keys.end(), { "volume_up", "volume_up", "volume_down", "volume_down", "channel_up", "channel_down" });

    s.line("wait 1000"); // the last swipe's feedback has faded
    s.tab("rec");
    const double recY = 150 + (l.height - 250) / 2;
    s.line("wait 300");
    s.line("screenshot " + device + "-rec");
    s.tap(cx, recY - 80), s.tap(cx - 80, recY), s.tap(cx + 80, recY), s.tap(cx, recY + 80), s.tap(cx - 120, recY + 100), s.tap(cx, recY);
    keys.insert(keys.end(), { "play_pause", "prev", "next", "stop", "rec", "ok" });

    s.tab("abc");
    s.line("wait 300");
    s.line("screenshot " + device + "-abc");
    const double pitch = std::min(std::round(l.middleHeight() / 4) - 10, 80.0);
    const double firstRow = l.spaceFromTop() + 50 + 0.75 * pitch;
    for (int digit = 1; digit <= 9; ++digit)
        s.tap(cx + 80 * ((digit - 1) % 3 - 1), firstRow + pitch * ((digit - 1) / 3));
    const double lastRow = firstRow + 3 * pitch;
    s.tap(cx, lastRow), s.tap(cx - 80, lastRow), s.tap(cx + 70, lastRow);
    keys.insert(keys.end(), { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "delete", "ok" });

    // The keyboard popup: typed letters, the on-screen delete and up, return.
    s.tap(cx + 140, lastRow);
    s.line("wait 1000");
    // One letter at a time, so that each key has arrived before the next is sent.
    for (auto letter : { "Z", "a", "ż", "ó", "ł", "ć" })
        s.line(std::string("type ") + letter), s.line("wait 100");
    s.line("wait 300");
    s.line("screenshot " + device + "-keyboard");
    const double barY = l.height - (l.statusBar == 0 && device.starts_with("android") ? 250 : 240);
    const double keyboardOk = barY - (140 - l.statusBar);
    s.tap(40, barY), s.tap(cx, keyboardOk - 70);
    s.line("return"), s.line("wait 800");
    keys.insert(keys.end(), { "Z", "a", "ż", "ó", "ł", "ć", "delete", "up", "ok" });

    s.tab("tv");
    s.line("wait 300");
    s.line("screenshot " + device + "-tv");
    const double labelY = l.height / 2 + 30;
    const double quarter = std::round(l.middleHeight() * 0.25);
    s.tap(cx + 80, labelY - quarter), s.tap(cx + 80, labelY + quarter), s.tap(cx - 80, labelY - quarter);
    s.tab("tv");
    s.tap(cx - 80, labelY + quarter);
    keys.insert(keys.end(), { "channel_up", "channel_down", "ok", "guide" });

    // The bottom bar.
    const double strip = 97 + l.statusBar + 27.5;
    for (double offset : { -120, -40, 40, 120 })
        s.tap(cx + offset, strip);
    for (double offset : { -120, -40, 40, 120 })
        s.tap(cx + offset, l.height - 25);
    const double row = l.height - 79;
    s.tap(cx - 120, row), s.tap(cx + 124, row);
    s.line("wait 500");
    s.line("screenshot " + device + "-bar");
    s.tap(cx - 46, row);
    s.line("wait 300");
    keys.insert(keys.end(), { "on_off", "mute", "fullscreen", "menu", "red", "green", "yellow", "blue", "back", "volume_up", "volume_up", "volume_down", "volume_down" });
    s.line("quit");
    return s.text();
}

// How many of the read-out's ten segments are lit in a screenshot.
int litSegments(const std::filesystem::path& png, const Layout& l)
{
    SDL_Surface* loaded = IMG_Load(png.string().c_str());
    if (!loaded)
        return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    int lit = 0;
    for (int i = 0; i < 10; ++i) {
        const double x = l.middle() + 39 + (i - 4.5) * 13, y = l.height - 79 - 8;
        const int px = static_cast<int>(x * l.pixelScale), py = static_cast<int>(y * l.pixelScale);
        const auto* pixel = static_cast<const uint8_t*>(s->pixels) + py * s->pitch + px * 4;
        // The app's blue, 0 155 255, at full opacity; dimmed it lets the panel through.
        lit += pixel[0] < 40 && pixel[1] > 130 && pixel[1] < 180 && pixel[2] > 235;
    }
    SDL_FreeSurface(s);
    return lit;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RemoteRun : ::testing::TestWithParam<const char*> {};

}

TEST_P(RemoteRun, EveryKeyReachesTheBoxAsSentAndTheReadOutFollowsItsVolume)
{
    if (!testsupport::inPrivateNetwork())
        GTEST_SKIP() << "runs only in a private network namespace (scripts/netns-run)";
    const std::string device = GetParam();
    const bool android = device.starts_with("android");
    const Layout layout = android ? Layout { 320, 800 * 320 / 480.0, 0, 1.5 } : Layout { 320, 480, 20, 2 };

    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-remote-run-" + std::to_string(getpid()) + "-" + device);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "documents");
    // Instructions seen already, so that the run meets the screens themselves.
    std::ofstream(root / "documents" / "data.js") << R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,"stbList":[],"stbActive":"000.000.000.000","ads":{}})";

    testsupport::BoxSimProcess box({ "--box", "127.0.0.2:80,volume=45", "--content", "127.0.0.1:8080", "--mx-scale", "0.01", "--promo", "off" });
    ASSERT_TRUE(box.ready()) << box.startupOutput();

    Keys keys;
    std::ofstream(root / "script.txt") << remoteRun(layout, device, keys);
    const std::filesystem::path shots = SHOTS_DIR;
    std::filesystem::create_directories(shots);
    const int output = open((root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv { KALVO_PILOT, "--headless", "--device", device, "--network", "wifi", "--content-server", "127.0.0.1:8080", "--documents",
        (root / "documents").string(), "--temp", (root / "tmp").string(), "--script", (root / "script.txt").string(), "--screenshots", shots.string() };
    if (android)
        argv.insert(argv.end(), { "--platform", "android" });
    const pid_t pilot = testsupport::spawn(argv, { .standardOutput = output, .standardError = output });
    close(output);
    int status = 0;
    waitpid(pilot, &status, 0);
    const std::string out = readFile(root / "out.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    Keys sent;
    for (auto& request : box.requests("/RemoteControl/KeyHandling/sendKey")) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["headers"]["Content-Type"], "application/x-www-form-urlencoded");
        sent.push_back(request["query"].value("key", "(none)"));
    }
    EXPECT_EQ(sent, keys) << out;
    // Read at the start, after "mute", after "on_off", after each of the bar's four volume keys
    // and after each of the four keys of the two sideways swipes.
    EXPECT_EQ(box.requests("/RemoteControl/Volume/get").size(), 11u);

    for (auto shot : { "multi", "rec", "abc", "keyboard", "tv", "bar" })
        EXPECT_TRUE(std::filesystem::exists(shots / (device + "-" + shot + ".png"))) << shot;
    // 45 at the start: five segments; 55 after the bar's volume up: six (5.5 rounds up).
    EXPECT_EQ(litSegments(shots / (device + "-multi.png"), layout), 5);
    EXPECT_EQ(litSegments(shots / (device + "-bar.png"), layout), 6);
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Devices, RemoteRun, ::testing::Values("iphone4", "android-hdpi"), [](const auto& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
});
