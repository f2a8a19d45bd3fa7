#include "Fixture.h"

#include "app/libs/core/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kalvo;
using kalvo::testing::Shell;
using nlohmann::json;

namespace {

struct Documents : Shell {
    std::filesystem::path path(const std::string& name = "data.js") { return engine().files().path(name, engine::BaseDir::documents); }
    void write(const std::string& text, const std::string& name = "data.js") { std::ofstream(path(name)) << text; }
    std::string read(const std::string& name = "data.js")
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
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

    const json stored = json::parse(d.read());
    EXPECT_EQ(stored["ads"], json::object());
    EXPECT_FALSE(stored["instructionSeen"].contains("options"));
    EXPECT_FALSE(toJson(data)["instructionSeen"].contains("options"));
}

TEST(SavedState, CorruptOrNonObjectDocumentsLoadAsMissing)
{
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
    ASSERT_EQ(data.stbList.size(), 2u);
    EXPECT_EQ(data.stbList[0].name, "10.0.0.2");
    EXPECT_EQ(data.stbList[0].isInRange, std::nullopt);
    EXPECT_EQ(data.stbList[1].name, "Kuchnia");
    EXPECT_EQ(data.instructionSeen.remote, false);
    EXPECT_EQ(data.instructionSeen.epg, true);
    EXPECT_EQ(data.instructionSeen.grid, std::nullopt);
    ASSERT_EQ(data.ads.size(), 1u);
    EXPECT_EQ(data.ads.at("spring").seen, true);
    EXPECT_EQ(data.ads.at("spring").seenCount, std::nullopt);
    EXPECT_EQ(toJson(data)["futureField"], json({ { "kept", true } }));

    Documents wholeRecords;
    wholeRecords.write(R"({"instructionSeen": 5, "stbList": {"ip": "x"}, "ads": []})");
    const SaveData defaults = wholeRecords.load();
    EXPECT_EQ(defaults.instructionSeen.options, false);
    EXPECT_TRUE(defaults.stbList.empty());
    EXPECT_TRUE(defaults.ads.empty());
}

TEST(SavedState, AFailedSaveLeavesThePreviousDocumentWhole)
{
    Documents d;
    d.context->saveData.soundIsOn = false;
    d.context->saveGameData();
    const std::string saved = d.read();
    EXPECT_EQ(json::parse(saved)["soundIsOn"], false);
    EXPECT_FALSE(std::filesystem::exists(d.path("data.js.saving")));

    // Something in the way of the new file: the save fails, the old document stays.
    std::filesystem::create_directory(d.path("data.js.saving"));
    d.context->saveData.soundIsOn = true;
    EXPECT_FALSE(files::saveTable(d.engine().files(), toJson(d.context->saveData), "data.js"));
    EXPECT_EQ(d.read(), saved);

    std::filesystem::remove(d.path("data.js.saving"));
    d.context->saveGameData();
    EXPECT_EQ(json::parse(d.read())["soundIsOn"], true);
}
