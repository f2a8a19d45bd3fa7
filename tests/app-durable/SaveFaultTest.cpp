// A full disk and a read-only documents folder: the saves fail, the previous data.js stays
// whole, the state stays in memory, and the console says so once per failing streak.

#include "PrivateMounts.h"

#include "app/libs/api/files.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace kalvo;
using nlohmann::json;

namespace {

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t linesWith(const engine::Console& console, std::string_view text)
{
    return static_cast<size_t>(std::count_if(console.lines.begin(), console.lines.end(), [text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

}

TEST(SaveFaults, AFullDiskOrAReadOnlyFolderKeepsTheStateInMemoryAndSaysSoOncePerStreak)
{
    if (!durable::privateMounts())
        GTEST_SKIP() << "no private mount namespace can be made here";
    kalvo::testing::TestApp app(kalvo::testing::TestAppOptions { .layers = false });
    AppContext& context = *app.context;
    const engine::Console& console = app.t->console();
    const std::filesystem::path documents = app.engine().files().documentsDir;
    const std::filesystem::path document = documents / "data.js";
    ASSERT_TRUE(durable::mountSmallDisk(documents, 64 * 1024));

    context.saveData.soundIsOn = false;
    context.saveGameData();
    const std::string before = read(document);
    ASSERT_EQ(json::parse(before)["soundIsOn"], false);

    const std::string filler = durable::fill(documents);
    for (int i = 0; i < 3; ++i) {
        context.saveData.stbList.push_back({ .ip = "10.0.0." + std::to_string(i), .name = std::string(200, 'n') });
        context.saveGameData();
    }
    EXPECT_EQ(read(document), before) << "the previous document stays whole";
    EXPECT_EQ(context.saveData.stbList.size(), 3u) << "the state stays in memory";
    EXPECT_EQ(linesWith(console, "data.js could not be saved (write: No space left on device): the state is kept in memory"), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(documents))
        EXPECT_FALSE(entry.path().filename().string().starts_with("data.js.saving-")) << entry.path();

    // Room again: the next save writes everything kept, and the console says it works again.
    std::filesystem::remove(filler);
    context.saveGameData();
    context.saveGameData();
    EXPECT_EQ(saveDataFromJson(json::parse(read(document))).stbList.size(), 3u);
    EXPECT_EQ(linesWith(console, "data.js is saved again"), 1u);

    // A folder that cannot be written: a streak of its own, one line again.
    ASSERT_TRUE(durable::remountReadOnly(documents));
    const std::string kept = read(document);
    context.saveData.soundIsOn = true;
    context.saveGameData();
    context.saveGameData();
    EXPECT_EQ(read(document), kept);
    EXPECT_TRUE(context.saveData.soundIsOn);
    EXPECT_EQ(linesWith(console, "data.js could not be saved (create: Read-only file system)"), 1u);
    EXPECT_EQ(linesWith(console, "data.js could not be saved"), 2u);
    durable::unmount(documents);
}

TEST(SaveFaults, TemporaryFilesOfSavesKilledLongAgoAreClearedAtLoadOthersKept)
{
    kalvo::testing::TestApp app(kalvo::testing::TestAppOptions { .layers = false });
    const engine::Files& files = app.engine().files();
    const std::filesystem::path documents = files.documentsDir;
    std::ofstream(documents / "data.js") << R"({"soundIsOn":false})";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    struct Entry {
        std::string name;
        bool old;
        bool kept;
    };
    const std::vector<Entry> entries {
        { "data.js.saving-a1B2c3", true, false }, // a save killed long ago
        { "data.js.saving-Zz9yX8", false, true }, // one that may still run in another process
        { "data.js.saving-abc", true, true },     // not a temporary name of ours
        { "other.js.saving-a1B2c3", true, true }, // another document's
        { "data.js.saving-a1B2c3.bak", true, true },
    };
    for (const Entry& entry : entries) {
        std::ofstream(documents / entry.name) << "{";
        if (entry.old)
            std::filesystem::last_write_time(documents / entry.name, old);
    }
    // A link under a temporary name is not ours either, nor is what it points to.
    std::filesystem::create_directories(documents / "dir");
    std::filesystem::create_symlink(documents / "dir", documents / "data.js.saving-L1nk00");

    const SaveData loaded = saveDataFromJson(files::loadTable(files, toJson(SaveData {}), "data.js"));
    EXPECT_FALSE(loaded.soundIsOn);
    for (const Entry& entry : entries)
        EXPECT_EQ(std::filesystem::exists(documents / entry.name), entry.kept) << entry.name;
    EXPECT_TRUE(std::filesystem::is_symlink(documents / "data.js.saving-L1nk00"));
    EXPECT_TRUE(std::filesystem::is_directory(documents / "dir"));
}
