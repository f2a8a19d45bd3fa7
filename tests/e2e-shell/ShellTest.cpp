/*
 * Tests the shell as a whole, either as a Shell object inside the test process or as the
 * kalvo-pilot program started through a command line. The constructor reports failure through
 * error(), which the tests check before they touch the engine. Listeners are attached between
 * construction and run(), which returns only when the script or the app has ended, giving 0 for a
 * good run and 1 for a failed one. Tests without a script look at the engine as the constructor
 * left it. What the runs write goes into a temporary folder of the fixture.
 */
#include "sim/Shell.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace sim;

namespace {

struct ShellTest : ::testing::Test {
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the name, so the destructor must clear the folder for the next test to start empty.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-shell-test-" + std::to_string(getpid()));
    ShellTest() { std::filesystem::create_directories(root); }
    ~ShellTest() override { std::filesystem::remove_all(root); }

    // Everything the shell writes is pointed into root; only the assets are read from the real
    // folder.
    Options headlessDemo()
    {
        Options o;
        o.headless = true;
        o.demo = true;
        o.network = engine::NetworkState {};
        o.documentsDir = root / "documents";
        o.temporaryDir = root / "tmp";
        o.screenshotsDir = root / "shots";
        o.assetsDir = KALVO_ASSETS;
        return o;
    }
    Script script(const std::string& text)
    {
        auto parsed = parseScript(text);
        EXPECT_TRUE(parsed.script) << parsed.error;
        // The ASSERT macros need a function returning void, so a script that does not parse marks
        // the test failed and gives way to an empty one.
        return parsed.script ? *parsed.script : Script {};
    }
    std::filesystem::path write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(root / name) << text;
        return root / name;
    }
    // Runs kalvo-pilot with `args`; its exit status, with standard output and error in `out`.
    int runProgram(const std::string& args, std::string& out)
    {
        const auto log = root / "output.txt";
        // The pieces reach the shell unquoted, so neither an argument nor the path of root may
        // contain a space.
        const std::string command = std::string(KALVO_PILOT) + " " + args + " >" + log.string() + " 2>&1";
        // Waits for the program to end, which is why the log can be read in full right after.
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        out = text.str();
        // The value from system() is a wait status, not an exit code. A command that did not end
        // by exiting gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Distinct colours in a picture: a blank one has one.
    size_t colours(const std::filesystem::path& png)
    {
        SDL_Surface* loaded = IMG_Load(png.string().c_str());
        // A picture that cannot be loaded counts 0 colours, fewer than even a blank one.
        if (!loaded)
            return 0;
        // Whatever format the PNG has, this makes each pixel one 32-bit value that can be compared
        // and put in the set.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        std::set<uint32_t> seen;
        // Looks at every third pixel of every third row, about a ninth of the picture, so the
        // count is a lower bound.
        for (int y = 0; y < s->h; y += 3) {
            // The pitch is in bytes and may be larger than the width times four, so the row is
            // found on a byte pointer before the cast.
            auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; x += 3)
                seen.insert(row[x]);
        }
        SDL_FreeSurface(s);
        return seen.size();
    }
};

}

TEST_F(ShellTest, LifecycleEventsArePostedInOrderAndExitOnlyOnce)
{
    // The second suspend in a row and the suspend after quit must bring no event of their own.
    Shell shell(headlessDemo(), script("wait 20\nsuspend\nsuspend\nresume\nsuspend\nquit\nsuspend\n"));
    ASSERT_EQ(shell.error(), "");
    std::vector<engine::SystemEvent> events;
    // Attached after construction, yet it still hears applicationStart: that event is sent by
    // run().
    shell.engine().system().onSystemEvent = [&](engine::SystemEvent e) { events.push_back(e); };
    EXPECT_EQ(shell.run(), 0);
    using E = engine::SystemEvent;
    EXPECT_EQ(events, (std::vector { E::applicationStart, E::applicationSuspend, E::applicationResume, E::applicationSuspend, E::applicationExit }));
}

TEST_F(ShellTest, TheAppAskingToEndEndsTheRun)
{
    // The script alone would last a minute, so an early end can come only from the app's own
    // request at 50 ms.
    Shell shell(headlessDemo(), script("wait 60000\n"));
    ASSERT_EQ(shell.error(), "");
    std::vector<engine::SystemEvent> events;
    auto& engine = shell.engine();
    engine.system().onSystemEvent = [&](engine::SystemEvent e) { events.push_back(e); };
    auto timer = engine.scheduler().after(50, [&] { engine.system().exitApp(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(shell.run(), 0);
    // The limit leaves a slow machine plenty of room above 50 ms and is still far below the
    // script's 60 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), engine::SystemEvent::applicationExit);
}

TEST_F(ShellTest, ContentAreaStatusBarAndDeviceFollowTheOptions)
{
    Options o = headlessDemo();
    o.device = "android-xhdpi";
    o.platform = engine::PlatformKind::android;
    Shell shell(o, std::nullopt);
    ASSERT_EQ(shell.error(), "");
    auto& engine = shell.engine();
    EXPECT_EQ(engine.device().platformName, "Android");
    EXPECT_EQ(engine.device().model, "Galaxy Nexus");
    EXPECT_DOUBLE_EQ(engine.display().contentWidth(), 360);
    EXPECT_DOUBLE_EQ(engine.display().contentHeight(), 640);
    // Content units per pixel: 360 units over 720 pixels is 0.5. The 2 pixels per point further
    // down is the same ratio turned round.
    EXPECT_DOUBLE_EQ(engine.display().contentScale, 0.5);
    EXPECT_DOUBLE_EQ(engine.system().statusBarContentHeight, 25);
    EXPECT_EQ(engine.native().look, engine::Native::Look::android);
    EXPECT_DOUBLE_EQ(engine.native().pixelsPerPoint, 2);
    EXPECT_EQ(shell.viewport().pixelWidth, 720);
}

TEST_F(ShellTest, OnAndroidTheBackKeyCancelsAShowingAlertAndTheAppHearsItOnlyWithoutOne)
{
    for (auto platform : { engine::PlatformKind::android, engine::PlatformKind::ios }) {
        Options o = headlessDemo();
        o.device = platform == engine::PlatformKind::android ? "android-hdpi" : "iphone4";
        o.platform = platform;
        Shell shell(o, std::nullopt);
        ASSERT_EQ(shell.error(), "");
        auto& engine = shell.engine();
        int keysHeard = 0;
        // The comma counts the event and then returns true. One press of a key makes two events,
        // down and up.
        engine.system().onKey = [&](const engine::KeyEvent&) { return ++keysHeard, true; };
        std::vector<int> dismissedWith;
        engine.native().showAlert("Kalvo Player Pilot", "?", { "Tak", "Nie" }, [&](int button) { dismissedWith.push_back(button); });

        shell.key("back");
        if (platform == engine::PlatformKind::android) {
            // The alert takes the whole key press: it is dismissed with 0, and the app hears
            // neither the down nor the up.
            EXPECT_EQ(dismissedWith, std::vector<int> { 0 });
            EXPECT_EQ(keysHeard, 0);
            shell.key("back");
            EXPECT_EQ(keysHeard, 2); // down and up, now that no alert shows
        } else {
            // Off Android the key passes the alert by: the app hears both events and the alert
            // stays.
            EXPECT_TRUE(dismissedWith.empty());
            EXPECT_EQ(keysHeard, 2);
        }
    }
}

TEST_F(ShellTest, TheStatusBarIsDrawnWhereIosAndTheSimulatorDrawItOverTheApp)
{
    // The android-xhdpi device appears twice with opposite results, so it is the platform, not the
    // device, that decides whether the bar is drawn.
    for (auto [device, platform, drawn] : { std::tuple { "iphone4", engine::PlatformKind::simulator, true }, { "iphone5", engine::PlatformKind::ios, true },
             { "android-xhdpi", engine::PlatformKind::simulator, true }, { "android-xhdpi", engine::PlatformKind::android, false } }) {
        SCOPED_TRACE(device);
        Options o = headlessDemo();
        o.device = device;
        o.platform = platform;
        Shell shell(o, script("screenshot bar\n"));
        ASSERT_EQ(shell.error(), "");
        EXPECT_EQ(shell.run(), 0);
        SDL_Surface* loaded = IMG_Load((root / "shots" / "bar.png").string().c_str());
        ASSERT_NE(loaded, nullptr);
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        // The middle of the bar's left half: black under the bar, the demo's blue header without.
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + 10 * s->pitch)[s->w / 4];
        SDL_FreeSurface(s);
        // Opaque black in ARGB, with the alpha in the top byte. Comparing the result with drawn
        // lets one line check both outcomes.
        EXPECT_EQ(pixel == 0xFF000000u, drawn) << std::hex << pixel;
    }
}

TEST_F(ShellTest, AHeadlessScriptedDemoRunWritesScreenshotsThatShowTheScene)
{
    // The back key makes the demo show its question, so each "key back" must come before the alert
    // command that answers it. The second blank after "paste" is deliberate: one blank ends the
    // command's name, and the other belongs to the text.
    const auto scriptFile = write("demo.txt",
        "# the demo scene, a field typed into, an alert\n"
        "wait 300\n"
        "screenshot demo-start\n"
        "tap 160 382\n"
        "type Zażółć\n"
        "paste  gęślą\n"
        "wait 50\n"
        "screenshot demo-typed\n"
        "key back\n"
        "wait 400\n"
        "screenshot demo-alert\n"
        // Nie: the question goes and the demo runs on; with no alert left, alert does nothing.
        "alert 2\n"
        "wait 50\n"
        "alert 1\n"
        "key back\n"
        "wait 50\n"
        "alert 2\n");
    const auto shots = root / "shots";
    std::string out;
    const int status = runProgram("--demo --headless --network wifi --documents " + (root / "d").string() + " --temp " + (root / "t").string() + " --script "
            + scriptFile.string() + " --screenshots " + shots.string(),
        out);
    EXPECT_EQ(status, 0) << out;
    for (auto name : { "demo-start.png", "demo-typed.png", "demo-alert.png" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(shots / name)) << out;
        // Far more than a plain background could give, yet low enough that small changes to the
        // scene do not matter.
        EXPECT_GT(colours(shots / name), 200u); // pictures, shapes and text: far from blank
    }
    // Typing reached the field, one change per character, and the paste as one.
    EXPECT_NE(out.find("demo: field editing \"ć\" = \"Zażółć\""), std::string::npos) << out;
    // The space between the words comes from the paste itself, whose text is " gęślą".
    EXPECT_NE(out.find("= \"Zażółć gęślą\""), std::string::npos) << out;
    EXPECT_NE(out.find("demo: back key"), std::string::npos) << out;
    EXPECT_NE(out.find("screenshot: " + (shots / "demo-alert.png").string()), std::string::npos) << out;
    // The question was answered, so the second back asked again.
    EXPECT_NE(out.find("alert: Nie\nalert: none shown\ndemo: back key\nalert: Nie"), std::string::npos) << out;
}

TEST_F(ShellTest, AScriptWithAMistakeRunsNothingAndNamesTheLine)
{
    // The first line is a good command. That no before.png appears shows that the whole script is
    // read before any of it runs.
    const auto scriptFile = write("bad.txt", "screenshot before\nwait 10\ndrag 1 2 3\n");
    std::string out;
    const int status = runProgram("--demo --headless --script " + scriptFile.string() + " --screenshots " + (root / "shots").string(), out);
    // Exit status 2 means the program was started wrongly, by a bad script or option; a run that
    // began and then failed gives 1.
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("bad.txt:3: drag takes 5 numbers, not 3"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(root / "shots" / "before.png"));

    EXPECT_EQ(runProgram("--device nokia", out), 2);
    EXPECT_NE(out.find("unknown device"), std::string::npos);
    EXPECT_EQ(runProgram("--help", out), 0);
    EXPECT_NE(out.find("--screenshots DIR"), std::string::npos);
}

TEST_F(ShellTest, WithoutItsPicturesAndSoundsTheShellIsNotBuiltAndAPictureOfItsArtMissingFailsTheRun)
{
    Options o = headlessDemo();
    o.assetsDir = root / "no-assets";
    EXPECT_EQ(Shell(o, std::nullopt).error(), "the app's pictures and sounds are not in " + (root / "no-assets").string());

    // The sound and the art folder are there, but not one picture of the art.
    std::filesystem::create_directories(root / "assets" / "art");
    // Without the recursive option, copy takes the files directly in the folder and leaves out
    // subfolders.
    std::filesystem::copy(std::filesystem::path(KALVO_ASSETS) / "Audio", root / "assets" / "Audio");
    o.assetsDir = root / "assets";
    o.demo = false;
    Shell shell(o, script("wait 100\n"));
    ASSERT_EQ(shell.error(), "");
    // Must be set before run(), whose messages contains() looks for afterwards.
    shell.engine().console().keepLines = true;
    // The constructor accepts an art folder that exists but is empty; the missing picture shows
    // only in the run's result.
    EXPECT_EQ(shell.run(), 1);
    EXPECT_TRUE(shell.engine().console().contains("ERROR: picture of the app's own art missing: " + (root / "assets" / "art").string()));
}

TEST_F(ShellTest, FullScreenTheDeviceIsTheScreenAndEachFingerIsATouchOfItsOwn)
{
    // SDL's dummy video: a display of 1024 x 768 that needs no desktop, and no GL driver
    // either (the window gets the software renderer).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Options o = headlessDemo();
    o.headless = false;
    o.fullscreen = true;
    // SDL picks its video driver while the shell is being built, so the variable must be set
    // before this line. It is unset right after, so that later tests in this process do not
    // inherit it.
    Shell shell(o, script("wait 300\nquit\n"));
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(shell.error(), "");
    auto& engine = shell.engine();
    EXPECT_EQ(engine.device().pixelWidth, 1024);
    EXPECT_EQ(engine.device().pixelHeight, 768);
    EXPECT_EQ(engine.device().model, "Linux");
    // 1024 by 768 pixels become 640 by 480 units: 1.6 pixels to a unit in both directions.
    EXPECT_DOUBLE_EQ(engine.display().contentWidth(), 640);
    EXPECT_DOUBLE_EQ(engine.display().contentHeight(), 480);
    SDL_Window* window = nullptr;
    // The window is looked up through SDL, whose window ids count up from 1. The bound ends the
    // search if there is none.
    for (Uint32 id = 1; id < 100 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    EXPECT_EQ(windowWidth, 1024);
    EXPECT_EQ(windowHeight, 768);

    // A pad over the whole screen hears every touch: its phase, id and content point.
    using Heard = std::tuple<engine::TouchPhase, int, long, long>;
    std::vector<Heard> heard;
    auto& pad = engine.display().newRect(engine.stage(), 320, 240, 640, 480);
    pad.touchListener = [&](engine::TouchEvent& e) {
        // Rounded because a place such as 0.3f has no exact binary value, so 0.3 of 640 need not
        // come out as exactly 192.
        heard.emplace_back(e.phase, e.id, std::lround(e.x), std::lround(e.y));
        return true;
    };
    // SDL gives a finger's place as a fraction of the window, from 0 to 1. SDL_PushEvent copies
    // the event into its queue, so the local may go, and the events wait there in order until
    // run() reads them.
    const auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event event {};
        event.tfinger = { .type = type, .timestamp = SDL_GetTicks(), .touchId = 1, .fingerId = id, .x = x, .y = y, .pressure = 1 };
        SDL_PushEvent(&event);
    };
    finger(SDL_FINGERDOWN, 70, 0.25f, 0.5f);
    // SDL's mouse copy of a finger is no second finger.
    SDL_Event copy {};
    // The same point as finger 70, in window pixels: 0.25 of 1024 is 256 and 0.5 of 768 is 384.
    // Only the SDL_TOUCH_MOUSEID in which tells it from a real mouse.
    copy.button = { .type = SDL_MOUSEBUTTONDOWN, .which = SDL_TOUCH_MOUSEID, .button = SDL_BUTTON_LEFT, .state = SDL_PRESSED, .clicks = 1, .x = 256, .y = 384 };
    SDL_PushEvent(&copy);
    finger(SDL_FINGERDOWN, 90, 0.75f, 0.5f);
    finger(SDL_FINGERMOTION, 70, 0.3f, 0.25f);
    finger(SDL_FINGERUP, 70, 0.3f, 0.25f);
    finger(SDL_FINGERMOTION, 12, 0.5f, 0.5f); // a finger that never came down here
    finger(SDL_FINGERUP, 90, 0.75f, 0.5f);
    EXPECT_EQ(shell.run(), 0);

    using P = engine::TouchPhase;
    // SDL's finger ids 70 and 90 become touches 0 and 1. A place is its fraction of 640 by 480:
    // 0.25 and 0.5 give 160 and 240, and 0.3 and 0.25 give 192 and 120. The mouse copy and finger
    // 12 leave no entry.
    EXPECT_EQ(heard, (std::vector<Heard> { { P::began, 0, 160, 240 }, { P::began, 1, 480, 240 }, { P::moved, 0, 192, 120 }, { P::ended, 0, 192, 120 }, { P::ended, 1, 480, 240 } }));
}

TEST_F(ShellTest, AScreenshotThatCannotBeWrittenFailsTheRun)
{
    // A plain file in the folder's path makes creating the folder fail for every user, where
    // missing permissions would not stop root.
    write("file", "not a folder");
    Options o = headlessDemo();
    o.screenshotsDir = root / "file" / "shots";
    Shell shell(o, script("screenshot x\n"));
    ASSERT_EQ(shell.error(), "");
    shell.engine().console().keepLines = true;
    EXPECT_EQ(shell.run(), 1);
    EXPECT_TRUE(shell.engine().console().contains("ERROR: screenshot x not written"));
}

TEST_F(ShellTest, PressingAButtonTheAlertDoesNotHaveFailsTheRun)
{
    // The demo's question has two buttons, so 3 is out of range. That fails the run, whereas an
    // alert command with no alert showing does nothing.
    Shell shell(headlessDemo(), script("key back\nwait 300\nalert 3\n"));
    ASSERT_EQ(shell.error(), "");
    shell.engine().console().keepLines = true;
    EXPECT_EQ(shell.run(), 1);
    EXPECT_TRUE(shell.engine().console().contains("ERROR: alert 3: the alert \"Kalvo Player Pilot\" has 2 buttons"));
}
