// The real app, headless and scripted, inside a private network namespace (scripts/netns-run):
// killed with -9 at random moments while its options popup saves (the sound switch, a box
// added through the address popup, renamed, deleted), and run on a full disk and on a
// read-only documents folder. A save counts as completed when data.js is replaced (inotify
// tells the test at once); every replaced document must load, and the next start must begin
// from the last one.

#include "PrivateMounts.h"
#include "support/PrivateNetwork.h"
#include "support/Spawn.h"

#include "app/libs/api/SaveData.h"
#include "app/libs/api/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvo;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Every box known, no instruction overlay: the options popup opens over the splash and takes
// touches about 1.5 s after the start. iPhone 4 content units: the sound row at y 159, the
// first box row at 208 (its menu at x 300), the address button at (244, 110), the sheet's
// "Kasuj" at y 355 and "Edycja" at 405.
const char* const startState = R"({"instructionSeen":{"remote":true,"epg":true,"list":true,"grid":true,"options":true},"soundIsOn":true,
    "stbList":[{"ip":"10.9.0.1","name":"Salon"},{"ip":"10.9.0.2","name":"Kuchnia"}],"stbActive":"000.000.000.000","ads":{}})";

// The sound switched, a box added (TYPED after the address shown), the sound again, the top box
// renamed ("x" after its name) and deleted, the sound once more.
std::string burst(const std::string& typed)
{
    std::string script = R"(wait 1500
tap 100 159
wait 300
tap 244 110
wait 1000
type TYPED
return
wait 800
tap 100 159
wait 300
tap 300 208
wait 500
tap 160 405
wait 1200
type x
return
wait 800
tap 300 208
wait 500
tap 160 355
wait 1200
tap 100 159
wait 300
quit
)";
    return script.replace(script.find("TYPED"), 5, typed);
}
constexpr double burstMs = 8600;

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Folder {
    std::filesystem::path root;
    explicit Folder(const std::string& name)
        : root(std::filesystem::temp_directory_path() / ("kalvo-durable-app-" + std::to_string(getpid()) + "-" + name))
    {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "documents");
        std::filesystem::create_directories(root / "tmp");
    }
    ~Folder() { std::filesystem::remove_all(root); }
    std::filesystem::path documents() const { return root / "documents"; }
};

pid_t startApp(const Folder& folder, const std::string& script, const std::string& log)
{
    std::ofstream(folder.root / "run.script") << script;
    const int out = ::open((folder.root / log).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = testsupport::spawn({ KALVO_PILOT, "--headless", "--network", "wifi", "--content-server", "127.0.0.1:8080", "--device", "iphone4", "--platform", "ios", "--documents",
                                             folder.documents().string(), "--temp", (folder.root / "tmp").string(), "--script", (folder.root / "run.script").string(), "--screenshots",
                                             (folder.root / "shots").string() },
        { .standardOutput = out, .standardError = out, .environment = { "SDL_AUDIODRIVER=dummy" } });
    ::close(out);
    return pid;
}

// What one lane of runs found: each run starts from what the last one left.
struct Lane {
    int kills = 0;
    int finished = 0; // runs that reached the script's end before their kill
    int replaced = 0; // documents that replaced data.js while the app ran
    int whole = 0;    // of those, the ones that loaded
    int wholeAfterKill = 0;
    int soundChanges = 0; // saves that flipped the sound switch
    int boxesAdded = 0;
    std::vector<std::string> faults;
};

void runLane(int lane, int runs, unsigned seed, Lane& result)
{
    Folder folder("lane" + std::to_string(lane));
    std::ofstream(folder.documents() / "data.js") << startState;
    const engine::Files files { .documentsDir = folder.documents() };
    json last = files::readTable(files, "data.js");
    std::mt19937 random(seed);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, folder.documents().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);

    // Reads data.js after each replacement: false when one did not load.
    bool firstOfRun = true;
    auto look = [&](int run) {
        alignas(inotify_event) char buffer[16 * 1024];
        bool changed = false;
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                changed = changed || (event->len > 0 && std::string(event->name) == "data.js");
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (!changed)
            return;
        ++result.replaced;
        const json document = files::readTable(files, "data.js");
        if (!document.is_object()) {
            result.faults.push_back("run " + std::to_string(run) + ": a replaced data.js does not load: " + read(folder.documents() / "data.js").substr(0, 200));
            return;
        }
        ++result.whole;
        // The first save of a run is the start's own, of what it loaded: the last run's state.
        if (firstOfRun && document != last)
            result.faults.push_back("run " + std::to_string(run) + " began from another state than the last run left: " + document.dump() + " after " + last.dump());
        firstOfRun = false;
        result.soundChanges += document.value("soundIsOn", true) != last.value("soundIsOn", true);
        result.boxesAdded += document["stbList"].size() > last["stbList"].size();
        last = document;
    };

    for (int run = 1; run <= runs; ++run) {
        const auto killAt = Clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, static_cast<int>(burstMs) - 100)(random));
        const pid_t app = startApp(folder, burst(std::to_string(lane) + std::to_string(run)), "run" + std::to_string(run) + ".txt");
        firstOfRun = true;
        int status = 0;
        bool ended = false;
        while (Clock::now() < killAt && !ended) {
            pollfd ready { watch, POLLIN, 0 };
            ::poll(&ready, 1, 5);
            look(run);
            ended = ::waitpid(app, &status, WNOHANG) == app;
        }
        if (!ended) {
            ::kill(app, SIGKILL);
            ::waitpid(app, &status, 0);
            ++result.kills;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++result.finished;
        } else {
            result.faults.push_back("run " + std::to_string(run) + " ended by itself with status " + std::to_string(status) + ": " + read(folder.root / ("run" + std::to_string(run) + ".txt")));
        }
        look(run);
        const json left = files::readTable(files, "data.js");
        if (!left.is_object() || left != last)
            result.faults.push_back("run " + std::to_string(run) + ": after the kill data.js is not the last document saved: " + read(folder.documents() / "data.js").substr(0, 200));
        else
            ++result.wholeAfterKill;
        const std::string console = read(folder.root / ("run" + std::to_string(run) + ".txt"));
        if (console.find("could not be saved") != std::string::npos)
            result.faults.push_back("run " + std::to_string(run) + ": a save failed");
    }
    ::close(watch);
}

}

TEST(AppRun, KillsAtRandomMomentsOfABurstOfSavesNeverLeaveADocumentThatDoesNotLoadOrLosesASave)
{
    ASSERT_TRUE(testsupport::inPrivateNetwork()) << "run through scripts/netns-run";
    constexpr int lanes = 4, runsEach = 6;
    std::vector<Lane> results(lanes);
    std::vector<std::thread> threads;
    const auto began = Clock::now();
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back(runLane, lane, runsEach, 7919u * (lane + 1), std::ref(results[lane]));
    for (auto& thread : threads)
        thread.join();
    Lane total;
    for (const Lane& lane : results) {
        total.kills += lane.kills;
        total.finished += lane.finished;
        total.replaced += lane.replaced;
        total.whole += lane.whole;
        total.wholeAfterKill += lane.wholeAfterKill;
        total.soundChanges += lane.soundChanges;
        total.boxesAdded += lane.boxesAdded;
        for (const std::string& fault : lane.faults)
            ADD_FAILURE() << fault;
    }
    std::printf("app runs: %d, killed: %d, ran to the end: %d, data.js whole after each: %d; documents saved meanwhile: %d, whole: %d "
                "(sound switched %d times, %d boxes added); time %.1f s\n",
        lanes * runsEach, total.kills, total.finished, total.wholeAfterKill, total.replaced, total.whole, total.soundChanges, total.boxesAdded,
        std::chrono::duration<double>(Clock::now() - began).count());
    EXPECT_EQ(total.wholeAfterKill, lanes * runsEach);
    EXPECT_EQ(total.whole, total.replaced);
    EXPECT_GT(total.kills, lanes * runsEach / 2);
    EXPECT_GT(total.soundChanges, 0);
    EXPECT_GT(total.boxesAdded, 0);
}

// A full disk or a read-only documents folder: the app runs on through saves that fail, says
// so once, and leaves the previous document as it was.
TEST(AppRun, OnAFullDiskOrAReadOnlyFolderTheAppRunsOnAndSaysSoOnce)
{
    ASSERT_TRUE(testsupport::inPrivateNetwork()) << "run through scripts/netns-run";
    if (!durable::privateMounts())
        GTEST_SKIP() << "no private mount namespace can be made here";
    for (const bool readOnly : { false, true }) {
        SCOPED_TRACE(readOnly ? "read-only" : "full disk");
        Folder folder(readOnly ? "read-only" : "full");
        const std::string documents = folder.documents().string();
        ASSERT_TRUE(durable::mountSmallDisk(documents, 64 * 1024));
        std::ofstream(folder.documents() / "data.js") << startState;
        if (readOnly)
            ASSERT_TRUE(durable::remountReadOnly(documents));
        else
            durable::fill(documents);
        const pid_t app = startApp(folder, "wait 1500\ntap 100 159\nwait 300\ntap 100 159\nwait 300\ntap 100 159\nwait 300\nscreenshot still\nquit\n", "run.txt");
        int status = 0;
        ASSERT_EQ(::waitpid(app, &status, 0), app);
        const std::string console = read(folder.root / "run.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << console;
        size_t lines = 0;
        for (size_t at = 0; (at = console.find("data.js could not be saved (", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, 1u) << console;
        EXPECT_NE(console.find(readOnly ? "Read-only file system" : "No space left on device"), std::string::npos) << console;
        EXPECT_TRUE(std::filesystem::exists(folder.root / "shots" / "still.png")) << "the app answered the script to its end";
        EXPECT_EQ(json::parse(read(folder.documents() / "data.js")), json::parse(startState));
        durable::unmount(documents);
    }
}
