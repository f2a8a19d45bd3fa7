// The channel list: one programme a row, cut titles, stepping, placeholders and taps.
#include "GuideFixture.h"

#include "app/scenes/list.h"
#include "app/scenes/popups/audition.h"
#include "support/HostilePictures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace guidetest {
namespace {

using engine::Text;

struct ListTest : GuideTest {
    // Title and time of row 1 (the first two texts of its programme row).
    std::pair<std::string, std::string> firstRow()
    {
        const Text* time = nullptr;
        for (const Text* text : all<Text>(scroll())) {
            if (text->text().find(" - ") != std::string::npos) {
                time = text;
                break;
            }
        }
        if (!time)
            return {};
        const auto texts = all<Text>(*time->parent(), false);
        return { texts[0]->text(), texts[1]->text() };
    }
    void step(const char* direction) { kalvo::scenes::updateAuditionsInformation(app.director(), 0, direction); }
};

TEST_F(ListTest, TitlesAreCutToWholeCharactersAndRowsStepWithinTheDay)
{
    channels(1);
    const std::string split = std::string(23, 'a') + "ż"; // 25 bytes, the 24th inside "ż"
    store()[0]["k1"] = {
        programme(at(10, 0), at(14, 0), "Abcdefghijklmnopqrstuvwxyz1234"),
        programme(at(14, 0), at(15, 0), split),
        programme(at(15, 0), at(24, 0), std::nullopt),
    };
    open(kalvo::module::list);
    app.advance(1000);

    // At 14:20 the row shows the programme on air.
    EXPECT_EQ(firstRow(), std::make_pair(std::string(23, 'a') + "...", std::string("14:00 - 15:00")));
    step("right");
    EXPECT_EQ(firstRow(), std::make_pair(std::string("xxx"), std::string("15:00 - 00:00")));
    step("right"); // the last stays
    EXPECT_EQ(firstRow().first, "xxx");
    step("left");
    step("left");
    EXPECT_EQ(firstRow(), std::make_pair(std::string("Abcdefghijklmnopqrstuvwx..."), std::string("10:00 - 14:00")));
    step("left"); // the first stays
    EXPECT_EQ(firstRow().first, "Abcdefghijklmnopqrstuvwx...");
}

TEST_F(ListTest, ALogoThatCannotBeHadOrIsNoPictureShowsTheChannelId)
{
    channels(4);
    auto logo = [this](const std::string& id) { return app.t->files().path(kalvo::Api::channelLogoFile(id), engine::BaseDir::temporary); };
    std::ifstream real(std::filesystem::path(KALVO_ASSETS) / "art/options/loader.png", std::ios::binary);
    const std::string picture { std::istreambuf_iterator<char>(real), {} };
    // k1's download fails; k2's cached file is a 29-byte GIF declaring 65535 x 65535 pixels;
    // k3 downloads an SVG named .png; k4 a real picture.
    app.http().when("/logo/black/k1.png", engine::ScriptedHttp::reply(404, ""));
    std::ofstream(logo("k2"), std::ios::binary) << testsupport::gifDeclaring(65535, 65535);
    app.http().when("/logo/black/k3.png", engine::ScriptedHttp::ok(testsupport::svgPicture(4000, 4000)));
    app.http().when("/logo/black/k4.png", engine::ScriptedHttp::ok(picture));
    open(kalvo::module::list);
    app.advance(3000);

    for (const char* id : { "k1", "k2", "k3" })
        EXPECT_NE(findText(scroll(), id), nullptr) << id;
    EXPECT_EQ(findText(scroll(), "k4"), nullptr);
    size_t logos = 0;
    for (const engine::Image* image : all<engine::Image>(scroll())) {
        EXPECT_FALSE(image->picture().missing()) << image->picture().source();
        logos += image->picture().source() == logo("k4").string();
    }
    EXPECT_EQ(logos, 1u);
}

TEST_F(ListTest, TheProgressBarShowsTheElapsedShareWhileOnAir)
{
    channels(1);
    store()[0]["k1"] = { programme(at(14, 0), at(15, 0)), programme(at(15, 0), at(24, 0)) };
    open(kalvo::module::list);
    app.advance(1000);

    // 40 of 60 minutes left: 100 - round(66.7) = 33 % of 220 units.
    std::vector<const engine::Rect*> bars;
    for (const engine::Rect* rect : all<engine::Rect>(scroll())) {
        if (rect->height == 5)
            bars.push_back(rect);
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->width, 220);
    EXPECT_NEAR(bars[1]->width, 33 * 220 / 100.0, 1e-9);
    step("right"); // not on air yet: no bar
    EXPECT_TRUE(std::none_of(bars.begin(), bars.end(), [](const engine::Rect* bar) { return bar->isShownInTree(); }));
}

TEST_F(ListTest, ChannelsWithoutProgrammesKeepThePlaceholderAndAskOnce)
{
    channels(3);
    // k1's list is empty (the box has nothing), k2's reply is no JSON, k3's gets no reply.
    store()[0]["k1"] = {};
    app.http().when("channelId=k1&", engine::ScriptedHttp::ok("[]"));
    app.http().when("channelId=k2&", engine::ScriptedHttp::ok("<html>error</html>"));
    app.http().when("channelId=k3&", engine::ScriptedHttp::refused());
    open(kalvo::module::list);
    app.advance(3000);

    const auto texts = shownTexts(scroll());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Brak ramówki."), 3);
    EXPECT_EQ(programmeRequests("k1"), 1u);
    EXPECT_EQ(programmeRequests("k2"), 1u);
    EXPECT_EQ(programmeRequests("k3"), 1u);

    store()[0]["k3"] = { programme(at(14, 0), at(24, 0), "Późno") };
    app.advance(1000);
    const auto later = shownTexts(scroll());
    EXPECT_EQ(std::count(later.begin(), later.end(), "Brak ramówki."), 2);
    EXPECT_NE(findText(scroll(), "Późno"), nullptr);
}

TEST_F(ListTest, RowsAreBuiltNearTheVisiblePartOnly)
{
    channels(40);
    for (int i = 1; i <= 40; ++i)
        store()[0]["k" + std::to_string(i)] = { programme(at(14, 0), at(24, 0), "P" + std::to_string(i)) };
    open(kalvo::module::list);
    app.advance(3000);
    // At the top (y 96) the window is rows -1 - 2 to -1 + 12, cut to 1 to 11.
    EXPECT_NE(findText(scroll(), "P11"), nullptr);
    EXPECT_EQ(findText(scroll(), "P12"), nullptr);

    scroll().y = -77 * 20; // round(20.3) = 20: rows 18 to 32
    app.advance(3000);
    EXPECT_EQ(findText(scroll(), "P17"), nullptr); // hidden, kept
    EXPECT_EQ(all<engine::Text>(scroll(), false).size(), all<engine::Text>(scroll()).size() + 11 * 3);
    EXPECT_NE(findText(scroll(), "P18"), nullptr);
    EXPECT_NE(findText(scroll(), "P32"), nullptr);
    EXPECT_EQ(findText(scroll(), "P33"), nullptr);
}

TEST_F(ListTest, TapsSwitchOnTheLogoAndOpenTheProgrammeBesideIt)
{
    RecordedPopups popups;
    popups.install(app.director(), kalvo::module::audition);
    channels(Value::parse(R"([{"id":"k1","zap":"104","name":"Jeden"}])"));
    store()[0]["k1"] = { programme(at(14, 0), at(24, 0), "Całość") };
    open(kalvo::module::list);
    app.advance(1000);

    // Row 1's logo is centred at (40, 96 + 1 + 38).
    app.tap(40, 135);
    app.advance(1000);
    EXPECT_EQ(keysSent(), "104");

    app.tap(75, 110); // beside the logo, still in its column
    app.advance(10);
    EXPECT_TRUE(popups.opened.empty());
    app.tap(200, 120);
    app.advance(10);
    ASSERT_EQ(popups.opened.size(), 1u);
    const auto info = kalvo::popups::auditionInfoFromParams(popups.opened[0].second);
    EXPECT_EQ(info.id, "k1");
    EXPECT_EQ(info.index, 1);
    EXPECT_EQ(info.whatScreen, "new_audition");
}

TEST_F(ListTest, ASteppedRowOpensTheProgrammeItShows)
{
    RecordedPopups popups;
    popups.install(app.director(), kalvo::module::audition);
    channels(1);
    store()[0]["k1"] = { programme(at(13, 0), at(14, 0), "Dom marzeń"), programme(at(14, 0), at(14, 50), "Żużel: przegląd tygodnia"), programme(at(14, 50), at(16, 35), "Lato w Sopocie"), programme(at(16, 35), at(24, 0), "Źródła") };
    open(kalvo::module::list);
    app.advance(1000);
    // The index the details open with, when row 1 is tapped.
    auto openedIndex = [&]() -> std::optional<int> {
        const size_t before = popups.opened.size();
        app.tap(200, 120);
        app.advance(10);
        if (popups.opened.size() != before + 1)
            return std::nullopt;
        app.director().closePopup();
        app.advance(100);
        return kalvo::popups::auditionInfoFromParams(popups.opened.back().second).index;
    };
    step("right"); // "następne"
    EXPECT_EQ(firstRow(), std::make_pair(std::string("Lato w Sopocie"), std::string("14:50 - 16:35")));
    EXPECT_EQ(openedIndex(), 3);

    // A new copy of the day from 14:00 on (a later download) numbers it 2: the row still shows it,
    // steps from it and opens it.
    store()[0]["k1"] = { programme(at(14, 0), at(14, 50), "Żużel: przegląd tygodnia"), programme(at(14, 50), at(16, 35), "Lato w Sopocie"), programme(at(16, 35), at(24, 0), "Źródła") };
    EXPECT_EQ(openedIndex(), 2);
    step("right");
    EXPECT_EQ(firstRow().first, "Źródła");
}

}
}

namespace guidetest {
namespace {

// A data reset empties the Box link's channel list and store under a screen that is up.
TEST_F(GuideTest, ADataResetUnderAnOpenScreenLeavesItStanding)
{
    for (const char* screen : { kalvo::module::list, kalvo::module::grid, kalvo::module::epg }) {
        SCOPED_TRACE(screen);
        channels(30);
        store()[0]["k1"] = { programme(at(14, 0), at(24, 0), "Całość") };
        open(screen);
        app.advance(700);
        api().appDataReset();
        app.advance(3000);
        app.tap(40, 140);
        app.advance(500);
        EXPECT_EQ(app.director().currentSceneName(), screen);
    }
}

// The store drops a day that no screen read for a while; a screen that shows it again asks
// once more, and its row stands as it was meanwhile.
TEST_F(GuideTest, ADayTheStoreDroppedIsAskedForAgainOnce)
{
    for (const char* screen : { kalvo::module::list, kalvo::module::epg }) {
        SCOPED_TRACE(screen);
        channels(1);
        const kalvo::ProgrammeList day { programme(at(13, 0), at(15, 0), "Źródła Ślęży"), programme(at(15, 0), at(24, 0), "Łódź") };
        store()[0]["k1"] = day;
        app.http().when("channelId=k1&", engine::ScriptedHttp::ok(reply(day), 300));
        open(screen);
        app.advance(1000);
        app.http().clearLog();
        store()[0].erase("k1");
        app.advance(200);
        EXPECT_NE(findText(scroll(), "Źródła Ślęży"), nullptr);
        app.advance(3000);
        EXPECT_EQ(programmeRequests("k1"), 1u);
        EXPECT_TRUE(store()[0].contains("k1"));
        EXPECT_NE(findText(scroll(), "Źródła Ślęży"), nullptr);
    }
}

}
}
