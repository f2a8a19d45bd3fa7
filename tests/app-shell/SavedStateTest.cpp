/*
 * Checks how the player's saved document is read, completed, kept and replaced on disk. A test
 * plants raw text or some other kind of file under the document's name, runs the app's load or
 * save, and then looks at both the resulting SaveData and the bytes on disk. Loading returns a
 * value without putting it into the context, so a test that wants to save what it loaded assigns
 * it to the context's saveData first. The later tests cover what can stand in the way of a save or
 * load: folders, links, a FIFO and a second process.
 */
#include "Fixture.h"

#include "app/libs/api/files.h"
#include "support/PlantedFifo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvo;
using kalvo::testing::Shell;
using nlohmann::json;

namespace {

// Gives direct access to the stored file, past the app's own load and save, so that a test can
// plant malformed text and compare exact bytes.
struct Documents : Shell {
    std::filesystem::path path(const std::string& name = "data.js") { return engine().files().path(name, engine::BaseDir::documents); }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file when the next call loads it. Existing text is replaced.
    void write(const std::string& text, const std::string& name = "data.js") { std::ofstream(path(name)) << text; }
    // A missing file reads as an empty string, just like an empty one. The test with two writers
    // relies on this to pass over the time before the first save.
    std::string read(const std::string& name = "data.js")
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The defaults go in as JSON so that loadTable can fill in absent top-level fields, and the
    // conversion then gives the typed SaveData. Loading may write: a document that lacked fields
    // is stored again on the way.
    SaveData load() { return saveDataFromJson(files::loadTable(engine().files(), toJson(SaveData {}), "data.js")); }
};

}

TEST(SavedState, FirstRunUsesTheDefaultsAndWritesNothing)
{
    Documents d;
    const SaveData data = d.load();
    EXPECT_TRUE(data.soundIsOn);
    EXPECT_TRUE(data.stbList.empty());
    EXPECT_EQ(data.stbActive, "000.000.000.000");
    // The members are optional, so comparing with false also shows that a value is there: an
    // absent member would not equal false.
    EXPECT_EQ(data.instructionSeen.options, false);
    EXPECT_EQ(data.instructionSeen.remote, false);
    EXPECT_TRUE(data.ads.empty());
    EXPECT_FALSE(std::filesystem::exists(d.path()));
}

TEST(SavedState, AnOlderDocumentGainsTheMissingFieldsAndIsSavedBackAtOnce)
{
    Documents d;
    d.write(R"({"soundIsOn": false, "stbActive": "10.0.0.7", "stbList": [{"ip": "10.0.0.7", "name": "Salon", "isActive": true}],
                "instructionSeen": {"remote": true, "epg": false, "list": false, "grid": false}})");
    const SaveData data = d.load();
    EXPECT_FALSE(data.soundIsOn);
    ASSERT_EQ(data.stbList.size(), 1u);
    EXPECT_EQ(data.stbList[0].name, "Salon");
    EXPECT_EQ(data.stbList[0].isActive, true);
    EXPECT_EQ(data.stbList[0].isInRange, std::nullopt);
    EXPECT_EQ(data.instructionSeen.remote, true);
    // A present record is taken as stored: the member it lacks stays absent.
    EXPECT_EQ(data.instructionSeen.options, std::nullopt);

    // No save was asked for since the load, so the added "ads" proves that loading wrote the
    // document itself. Filling in stops at the top level, which is why "options" is still absent
    // from the stored record.
    const json stored = json::parse(d.read());
    EXPECT_EQ(stored["ads"], json::object());
    EXPECT_FALSE(stored["instructionSeen"].contains("options"));
    EXPECT_FALSE(toJson(data)["instructionSeen"].contains("options"));
}

TEST(SavedState, ADocumentWithEveryFieldIsLoadedWithoutBeingWrittenAgain)
{
    Documents d;
    const std::string complete = toJson(SaveData {}).dump(4);
    d.write(complete);
    // Dating the file an hour back makes a rewrite visible even if it stores the same bytes or the
    // file system's clock is coarse. The time is read back afterwards, since the file system may
    // round what it was given.
    std::filesystem::last_write_time(d.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto before = std::filesystem::last_write_time(d.path());
    d.load();
    EXPECT_EQ(d.read(), complete);
    EXPECT_EQ(std::filesystem::last_write_time(d.path()), before);
}

TEST(SavedState, CorruptOrNonObjectDocumentsLoadAsMissing)
{
    // The texts fail in different ways: a literal cut short, no text at all, three valid JSON
    // values that are not objects, and bytes that are not valid UTF-8.
    for (const char* text : { "{\"soundIsOn\": fal", "", "[1, 2]", "\"data\"", "null", "\xff\xfe{}" }) {
        Documents d;
        d.write(text);
        const SaveData data = d.load();
        EXPECT_TRUE(data.soundIsOn) << text;
        EXPECT_EQ(data.stbActive, "000.000.000.000") << text;
        // Left as it was until the next save replaces it.
        EXPECT_EQ(d.read(), text);
    }
}

TEST(SavedState, WronglyTypedFieldsTakeTheirDefaultsOneByOne)
{
    Documents d;
    d.write(R"({"soundIsOn": "no", "stbActive": 5,
                "stbList": [{"ip": "10.0.0.2", "name": 7, "isInRange": "yes"}, 3, {"name": "no address"}, {"ip": "10.0.0.3", "name": "Kuchnia"}],
                "instructionSeen": {"remote": "yes", "epg": true},
                "ads": {"spring": {"seen": true, "seenCount": 2.5}, "broken": 4},
                "futureField": {"kept": true}})");
    const SaveData data = d.load();
    EXPECT_TRUE(data.soundIsOn);
    EXPECT_EQ(data.stbActive, "000.000.000.000");
    // Of four entries two remain: the bare 3 and the one without an "ip" are dropped. The first is
    // kept although its name is a number, and its address takes the name's place.
    ASSERT_EQ(data.stbList.size(), 2u);
    EXPECT_EQ(data.stbList[0].name, "10.0.0.2");
    EXPECT_EQ(data.stbList[0].isInRange, std::nullopt);
    EXPECT_EQ(data.stbList[1].name, "Kuchnia");
    // A wrong type and an absence differ here: "remote" was present as text and takes its default
    // false, while "grid" was not there and stays absent.
    EXPECT_EQ(data.instructionSeen.remote, false);
    EXPECT_EQ(data.instructionSeen.epg, true);
    EXPECT_EQ(data.instructionSeen.grid, std::nullopt);
    // The advert stored as 4 is dropped whole, while "spring" loses just its count, because 2.5 is
    // not a whole number.
    ASSERT_EQ(data.ads.size(), 1u);
    EXPECT_EQ(data.ads.at("spring").seen, true);
    EXPECT_EQ(data.ads.at("spring").seenCount, std::nullopt);
    EXPECT_EQ(toJson(data)["futureField"], json({ { "kept", true } }));

    // A record of the wrong type is replaced as a whole, so "options" is false as on a first run
    // and not absent as in a stored record that lacks it.
    Documents wholeRecords;
    wholeRecords.write(R"({"instructionSeen": 5, "stbList": {"ip": "x"}, "ads": []})");
    const SaveData defaults = wholeRecords.load();
    EXPECT_EQ(defaults.instructionSeen.options, false);
    EXPECT_TRUE(defaults.stbList.empty());
    EXPECT_TRUE(defaults.ads.empty());
}

namespace {

// The temporary files of saves ("data.js.saving-...") in the documents folder.
std::vector<std::string> leftOverSaves(Documents& d)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(d.path().parent_path())) {
        // The dot after the name keeps the document itself out of the list.
        if (entry.path().filename().string().starts_with("data.js."))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

}

TEST(SavedState, AFailedSaveLeavesThePreviousDocumentWholeAndNothingBehind)
{
    Documents d;
    d.context->saveData.soundIsOn = false;
    d.context->saveGameData();
    EXPECT_EQ(json::parse(d.read())["soundIsOn"], false);
    EXPECT_TRUE(leftOverSaves(d).empty());

    // Something that cannot be replaced stands under the document's name: the save fails.
    std::filesystem::rename(d.path(), d.path("kept.js"));
    // A folder with something in it cannot be replaced by renaming a file onto it. This call
    // creates both the folder data.js and its content.
    std::filesystem::create_directories(d.path() / "inside");
    d.context->saveData.soundIsOn = true;
    // saveTable is called directly because its result tells whether the save worked.
    EXPECT_FALSE(files::saveTable(d.engine().files(), toJson(d.context->saveData), "data.js"));
    EXPECT_TRUE(leftOverSaves(d).empty());

    // With the obstacle gone the same data saves normally, so the failure left nothing that blocks
    // later saves.
    std::filesystem::remove_all(d.path());
    d.context->saveGameData();
    EXPECT_EQ(json::parse(d.read())["soundIsOn"], true);
}

TEST(SavedState, MembersOfANewerVersionInsideTheRecordsSurviveASave)
{
    Documents d;
    // Unknown members stand at several depths, as plain values, objects and a mixed array, beside
    // one known member, "isActive", of the wrong type.
    const json newer = {
        { "instructionSeen", { { "remote", true }, { "apps", true }, { "tour", { { "step", 3 }, { "done", json::array({ 1, "b", nullptr }) } } } } },
        { "stbList", json::array({ { { "ip", "10.0.0.7" }, { "name", "Salon" }, { "mac", "aa:bb" }, { "port", 8080 }, { "isActive", "wrong" } } }) },
        { "ads", { { "promo_start", { { "seen", true }, { "seenCount", 2 }, { "lastShown", 1768478400.5 }, { "clicks", { { "app", 1 } } } } } } },
        { "stbActive", "10.0.0.7" },
        { "soundIsOn", true },
    };
    d.write(newer.dump());
    d.context->saveData = d.load();
    // This version changes what it knows; the rest is written back as it was.
    d.context->saveData.soundIsOn = false;
    d.context->saveData.stbList[0].name = "Kuchnia";
    d.context->saveData.ads["promo_start"].seenCount = 3;
    d.context->saveGameData();

    const json saved = json::parse(d.read());
    // Comparing the dumped text is stricter than comparing JSON values, which treat 8080 and
    // 8080.0 as equal; a number that changed its type on the way would show here.
    EXPECT_EQ(saved["instructionSeen"]["apps"].dump(), "true");
    EXPECT_EQ(saved["instructionSeen"]["tour"].dump(), newer["instructionSeen"]["tour"].dump());
    EXPECT_EQ(saved["instructionSeen"]["remote"], true);
    EXPECT_FALSE(saved["instructionSeen"].contains("options")) << "a member it lacked stays absent";
    const json& box = saved["stbList"][0];
    EXPECT_EQ(box["mac"].dump(), "\"aa:bb\"");
    EXPECT_EQ(box["port"].dump(), "8080");
    EXPECT_EQ(box["name"], "Kuchnia");
    EXPECT_FALSE(box.contains("isActive")) << "a known member of the wrong type still reads as absent";
    const json& promo = saved["ads"]["promo_start"];
    EXPECT_EQ(promo["lastShown"].dump(), "1768478400.5");
    EXPECT_EQ(promo["clicks"].dump(), "{\"app\":1}");
    EXPECT_EQ(promo["seenCount"], 3);
    EXPECT_EQ(saved["soundIsOn"], false);
}

TEST(SavedState, ADocumentNestedBeyondSixtyFourLevelsIsUnreadableAndReplacedByTheNextSave)
{
    // Depth counts every object and array, the document itself included.
    auto nested = [](int arrays) { return "{\"soundIsOn\": false, \"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}"; };
    struct Case {
        int arrays;
        bool readable;
    };
    // The document's own object is the first level, so 63 arrays make 64 levels and still load,
    // and 64 arrays make 65 and do not.
    for (const Case c : { Case { 63, true }, Case { 64, false }, Case { 100000, false } }) {
        Documents d;
        const std::string text = nested(c.arrays);
        d.write(text);
        d.context->saveData = d.load();
        // The text stores false and the default is true, so this value tells which of the two was
        // loaded.
        EXPECT_EQ(d.context->saveData.soundIsOn, !c.readable) << c.arrays;
        if (!c.readable)
            EXPECT_EQ(d.read(), text) << "left as it was until the next save";
        // The save shows the difference on disk: a readable document keeps its unknown "x", while
        // an unreadable one is replaced by the defaults, which have none.
        d.context->saveGameData();
        EXPECT_EQ(json::parse(d.read()).contains("x"), c.readable) << c.arrays;
    }
}

TEST(SavedState, APlantedLinkUnderATemporaryOrTheDocumentsNameIsNeverWrittenThrough)
{
    Documents d;
    // The target lies one folder above the documents, so the test removes it itself at the end.
    const std::filesystem::path outside = d.path().parent_path().parent_path() / "victim.txt";
    std::ofstream(outside) << "precious";
    std::filesystem::create_symlink(outside, d.path("data.js.saving"));
    std::filesystem::create_symlink(outside, d.path());

    d.context->saveData.soundIsOn = false;
    d.context->saveGameData();

    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(d.path())) << "the document replaced the link itself";
    EXPECT_EQ(json::parse(d.read())["soundIsOn"], false);
    // The planted link is still there, so the save neither used that name for its temporary file
    // nor removed what stood under it.
    EXPECT_TRUE(std::filesystem::is_symlink(d.path("data.js.saving")));
    std::filesystem::remove(outside);
}

TEST(SavedState, TwoProcessesSavingIntoOneFolderNeverLeaveAReaderAHalfDocument)
{
    Documents d;
    const engine::Files files = d.engine().files();
    constexpr int savesEach = 300;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < savesEach; ++i) {
                SaveData data;
                data.stbActive = "10.0." + std::to_string(writer) + "." + std::to_string(i % 250);
                // Fifty boxes with names of 40 letters make the document long enough for a partial
                // write to show, and their number is what the reader counts.
                for (int box = 0; box < 50; ++box)
                    data.stbList.push_back({ .ip = "10.1." + std::to_string(writer) + "." + std::to_string(box), .name = std::string(40, 'a' + writer) });
                failed += !files::saveTable(files, toJson(data), "data.js");
            }
            // _exit ends the child without running destructors or the rest of the tests, which
            // belong to the parent. The failures are reduced to 0 or 1 because an exit status
            // keeps eight bits, and 256 failures would read as success.
            _exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int reads = 0, whole = 0;
    std::vector<int> statuses;
    for (pid_t pid : writers) {
        while (true) {
            const std::string text = d.read();
            if (!text.empty()) {
                ++reads;
                // With exceptions turned off, a broken text gives a discarded value. That is not
                // an object, so it counts as a read but not as a whole document.
                const json document = json::parse(text, nullptr, false);
                whole += document.is_object() && document["stbList"].size() == 50u;
            }
            int status = 0;
            // WNOHANG returns at once while the child is still running, so the parent keeps
            // reading between the checks. Once the child has ended, the call collects its status
            // and the loop moves to the next writer.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                statuses.push_back(status);
                break;
            }
        }
    }
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer reported a failed save";
    }
    // Without this check the comparison below would also hold for 0 and 0, when nothing was read
    // at all.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(whole, reads);
    EXPECT_TRUE(leftOverSaves(d).empty());
}

TEST(SavedState, ALinkAFifoOrADeviceInTheDocumentsPlaceIsReadAsNoDocumentWithoutWaiting)
{
    struct Case {
        const char* what;
        std::function<void(Documents&, const std::filesystem::path& outside)> plant;
    };
    const Case cases[] = {
        { "a link to a document elsewhere", [](Documents& d, const std::filesystem::path& outside) { std::filesystem::create_symlink(outside, d.path()); } },
        { "a link to a device", [](Documents& d, const std::filesystem::path&) { std::filesystem::create_symlink("/dev/zero", d.path()); } },
        { "a folder", [](Documents& d, const std::filesystem::path&) { std::filesystem::create_directory(d.path()); } },
    };
    // The time limit catches a load that waits for a while; the defaults show that nothing was
    // taken from what stands there. "/dev/zero" has no end, so reading it to the end would not
    // return.
    auto loadsTheDefaults = [](Documents& d) {
        const auto start = std::chrono::steady_clock::now();
        const SaveData data = d.load();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(data.soundIsOn);
        EXPECT_TRUE(data.stbList.empty());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Documents d;
        const std::filesystem::path outside = d.path().parent_path().parent_path() / "elsewhere.js";
        // The content differs from the defaults in both values checked, so a load that followed
        // the link would be noticed. The comparison after the load shows that the target was not
        // rewritten either.
        const std::string elsewhere = R"({"soundIsOn": false, "stbList": [{"ip": "10.0.0.7", "name": "Salon"}]})";
        std::ofstream(outside) << elsewhere;
        c.plant(d, outside);
        loadsTheDefaults(d);
        std::ifstream in(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), elsewhere);
        std::filesystem::remove(outside);
    }
    // A FIFO with no writer, which an open for reading would wait on for ever; the next save
    // puts the document in its place.
    Documents d;
    {
        testsupport::PlantedFifo fifo(d.path());
        loadsTheDefaults(d);
        EXPECT_FALSE(fifo.rescued());
        // The save runs while the FIFO is still in place. The checks on the file come after the
        // planted object is destroyed, so the new document has to outlast that as well.
        d.context->saveData.soundIsOn = false;
        d.context->saveGameData();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(d.path()));
    EXPECT_EQ(json::parse(d.read())["soundIsOn"], false);
}
