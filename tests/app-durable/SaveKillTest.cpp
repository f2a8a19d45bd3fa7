// kill -9 at random moments of a burst of saves never leaves a data.js that fails to load, nor
// one without a change whose save had returned. The save path is driven by a child process of
// the test that runs the app's own load and save (hundreds of kills in seconds); the real app
// is killed too, fewer times, while a script works its options popup (AppRunTest.cpp).

#include "SaveSteps.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/files.h"
#include "engine/net/ScriptedHttp.h"
#include "engine/net/ScriptedUdp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kalvo;
using nlohmann::json;

namespace {

struct Folder {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kalvo-durable-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    Folder() { std::filesystem::create_directories(root / "documents"); }
    ~Folder() { std::filesystem::remove_all(root); }
    std::filesystem::path documents() const { return root / "documents"; }
    engine::Files files() const { return { .documentsDir = documents() }; }
    static inline int counter = 0;
};

// The child: loads data.js as start-up does (the state after change `from`), then applies
// changes from + 1, from + 2, ... each saved by AppContext::saveGameData, and writes "N\n" to
// `report` once save N has returned. Runs until it is killed.
[[noreturn]] void saveUntilKilled(const std::filesystem::path& documents, long from, int report)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    engine::Engine::Parts parts;
    parts.clock = std::make_unique<engine::VirtualClock>();
    parts.files = { .resourceDir = KALVO_ASSETS, .documentsDir = documents, .temporaryDir = documents };
    parts.makeHttp = [](engine::Scheduler& s) { return std::make_unique<engine::ScriptedHttp>(s); };
    parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::ScriptedUdp>(); };
    engine::Engine engine(std::move(parts));
    engine.console().sink = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
    AppContext context(engine);
    context.saveData = saveDataFromJson(files::loadTable(engine.files(), toJson(SaveData {}), "data.js"));
    for (long k = from + 1;; ++k) {
        durable::applyChange(context.saveData, k);
        context.saveGameData();
        const std::string line = std::to_string(k) + "\n";
        if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(1);
    }
}

// Temporary files of data.js saves in the folder.
size_t temporaries(const std::filesystem::path& folder)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string().starts_with("data.js.saving-");
    return n;
}

// Everything the child wrote to `fd` until it closed.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The number on the last whole line, or `none`.
long lastCompleted(const std::string& out, long none)
{
    const size_t end = out.rfind('\n');
    if (end == std::string::npos)
        return none;
    const size_t before = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    return std::stol(out.substr(start, end - start));
}

}

TEST(SaveKill, FiveHundredKillsDuringABurstOfSavesNeverLoseACompletedChange)
{
    Folder folder;
    const engine::Files files = folder.files();
    std::mt19937 random(20261225);
    constexpr int kills = 500;
    SaveData model; // the state after `index` changes, as the test works it out
    long index = 0;
    int whole = 0, inFlight = 0, unreported = 0, atStart = 0, leftTemporaries = 0;
    const auto began = std::chrono::steady_clock::now();

    for (int kill = 1; kill <= kills; ++kill) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const size_t temporariesBefore = temporaries(folder.documents());
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            ::close(out[0]);
            saveUntilKilled(folder.documents(), index, out[1]);
        }
        ::close(out[1]);
        // Most kills land in the burst, some while the program still loads and saves back.
        std::string said;
        if (kill % 5 != 0) {
            char first = 0;
            ASSERT_EQ(::read(out[0], &first, 1), 1) << "kill " << kill;
            said = first;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15000)(random)));
        ::kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill << ": the saver ended by itself, status " << status;
        said += drain(out[0]);
        ::close(out[0]);
        const long reported = lastCompleted(said, index);
        atStart += reported == index;

        const json document = files::readTable(files, "data.js");
        if (index == 0 && reported == 0 && !std::filesystem::exists(folder.documents() / "data.js"))
            continue; // killed before the first save
        ASSERT_TRUE(document.is_object()) << "kill " << kill << ": data.js does not load";
        const SaveData found = saveDataFromJson(document);

        // The file holds the last reported save, or the one after it, which may have returned
        // just before the kill without being reported.
        SaveData expected = model;
        for (long k = index + 1; k <= reported; ++k)
            durable::applyChange(expected, k);
        SaveData next = expected;
        durable::applyChange(next, reported + 1);
        if (toJson(found) == toJson(expected)) {
            model = expected;
            index = reported;
        } else {
            ASSERT_EQ(toJson(found), toJson(next)) << "kill " << kill << " after save " << reported << ": a change was lost or the file is not one that was saved";
            model = next;
            index = reported + 1;
            ++unreported;
        }
        ++whole;
        const size_t left = temporaries(folder.documents());
        inFlight += left > temporariesBefore;
        leftTemporaries = static_cast<int>(left);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("kills: %d, data.js whole and up to date after %d, saves completed: %ld, kills inside a save (a temporary file left): %d, "
                "file one save ahead of the last report: %d, kills before the first save of a run returned: %d, temporary files at the end: %d, "
                "time %.1f s\n",
        kills, whole, index, inFlight, unreported, atStart, leftTemporaries, seconds);
    EXPECT_GE(whole, kills - kills / 5);
    EXPECT_GT(index, kills); // the kills fell among many saves
}
