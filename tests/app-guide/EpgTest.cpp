// The timeline: tiles laid out along the day, the time bar and the present-moment line.
#include "GuideFixture.h"

#include "app/scenes/popups/audition.h"

#include <algorithm>

namespace guidetest {
namespace {

using engine::Rect;
using engine::Text;

struct TileSeen {
    double left = 0;
    double width = 0;
    std::vector<std::string> texts;
    engine::Color back;
    std::vector<engine::Color> textColours;
};

struct EpgTest : GuideTest {
    // The tiles of the timeline, left to right, with their texts.
    std::vector<TileSeen> tiles()
    {
        std::vector<TileSeen> seen;
        for (const Rect* back : all<Rect>(scroll())) {
            if (!back->tapListener)
                continue;
            const auto* tile = back->parent();
            TileSeen one { tile->x, back->width + 1, {}, back->fill, {} };
            for (const Text* text : all<Text>(*tile)) {
                one.texts.push_back(text->text());
                one.textColours.push_back(text->fill);
            }
            seen.push_back(one);
        }
        std::sort(seen.begin(), seen.end(), [](const TileSeen& a, const TileSeen& b) { return a.left < b.left; });
        return seen;
    }
    engine::Group& topView() { return scroll().topView(); }
};

bool same(const engine::Color& a, double r, double g, double b)
{
    return std::abs(a.r - r) < 0.002 && std::abs(a.g - g) < 0.002 && std::abs(a.b - b) < 0.002;
}

TEST_F(EpgTest, TilesFollowTheirTimesFromTheStartOfTheWindowToMidnight)
{
    channels(1);
    kalvo::Programme news = programme(at(14, 16), at(14, 33), "Wiadomości");
    kalvo::Programme film = programme(at(14, 33), at(23, 0), "Film");
    film.episodeNum = "1.12";
    film.subcategory = "Komedia";
    store()[0]["k1"] = { programme(at(12, 30), at(14, 0), "Poranek"), programme(at(14, 0), at(14, 16), "Krótki"), news, film };
    open(kalvo::module::epg);
    app.advance(1000);

    const auto seen = tiles();
    ASSERT_EQ(seen.size(), 4u);
    // Begun at 12:30, before the window's 13:00: from x 0 to its end at 14:00 (3 units a minute).
    EXPECT_EQ(seen[0].left, 0);
    EXPECT_EQ(seen[0].width, 180);
    // 16 minutes: 48 units, too narrow for texts.
    EXPECT_EQ(seen[1].left, 180);
    EXPECT_EQ(seen[1].width, 48);
    EXPECT_TRUE(seen[1].texts.empty());
    // 17 minutes: 51 units, texts of round(5.1) = 5 bytes.
    EXPECT_EQ(seen[2].left, 228);
    EXPECT_EQ(seen[2].width, 51);
    EXPECT_EQ(seen[2].texts, std::vector<std::string>({ "Wiado..." }));
    // The last one ends at midnight though its programme ends at 23:00.
    EXPECT_EQ(seen[3].left, 279);
    EXPECT_EQ(seen[3].left + seen[3].width, 11 * 180);
    EXPECT_EQ(seen[3].texts, std::vector<std::string>({ "Film", "Odc. 12", "Komedia" }));

    // At 14:20: the first two are over, the third on air, the last to come.
    EXPECT_TRUE(same(seen[0].back, 0.941, 0.933, 0.937));
    EXPECT_TRUE(same(seen[1].back, 0.941, 0.933, 0.937));
    EXPECT_TRUE(same(seen[2].back, 0, 155 / 255.0, 1));
    EXPECT_TRUE(same(seen[2].textColours[0], 1, 1, 1));
    EXPECT_TRUE(same(seen[3].back, 0.957, 0.957, 0.957));
    EXPECT_TRUE(same(seen[3].textColours[0], 40 / 255.0, 40 / 255.0, 40 / 255.0));
}

// A day downloaded after the prefetch starts later than the timeline: its first tile starts at
// its own time, not at the timeline's.
TEST_F(EpgTest, EveryTileSpansItsOwnProgrammesTimes)
{
    channels(2);
    store()[0]["k1"] = { programme(at(12, 30), at(14, 0), "Poranek"), programme(at(14, 0), at(24, 0), "Reszta") };
    store()[0]["k2"] = { programme(at(14, 5), at(14, 30), "Ćma"), programme(at(14, 30), at(24, 0), "Łódź") };
    open(kalvo::module::epg);
    app.advance(1000);
    std::vector<TileSeen> second;
    for (const TileSeen& tile : tiles()) {
        if (!tile.texts.empty() && (tile.texts[0] == "Ćma" || tile.texts[0] == "Łódź"))
            second.push_back(tile);
    }
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].left, 65 * 3); // 14:05, 65 minutes after 13:00
    EXPECT_EQ(second[0].width, 25 * 3);
    EXPECT_EQ(second[1].left, 90 * 3);
    EXPECT_EQ(tiles()[0].left, 0); // begun at 12:30: from the timeline's start
}

// Each opening of the details downloads the channel's day again: the row keeps one tile a
// programme.
TEST_F(EpgTest, FiveDetailsOpeningsLeaveOneTileAProgramme)
{
    channels(1);
    const kalvo::ProgrammeList day { programme(at(13, 0), at(14, 0), "Żużel: przegląd tygodnia"), programme(at(14, 0), at(15, 0), "Źródła"), programme(at(15, 0), at(24, 0), "Śląsk") };
    app.http().when("/EPG/Programs/getRange", engine::ScriptedHttp::ok(reply(day)));
    app.http().when("/EPG/Reminders/getList", engine::ScriptedHttp::ok("[]"));
    app.http().when("/EPG/Timers/getList", engine::ScriptedHttp::ok("[]"));
    app.http().when("/xmltv/logo/", engine::ScriptedHttp::reply(404, ""));
    store()[0]["k1"] = day;
    open(kalvo::module::epg);
    app.advance(1000);
    ASSERT_EQ(tiles().size(), 3u);
    for (int opening = 1; opening <= 5; ++opening) {
        SCOPED_TRACE(opening);
        app.tap(200, 152);
        app.advance(1000);
        ASSERT_EQ(app.director().popupCount(), 1);
        app.director().firePopup(kalvo::hook::closeScene);
        app.advance(2000);
        ASSERT_EQ(app.director().popupCount(), 0);
        EXPECT_EQ(tiles().size(), 3u);
    }
    EXPECT_EQ(programmeRequests("k1"), 5u);
}

// Today opens at the present moment, far right of the day's start: a title begun before the
// visible edge, and the no-schedule label, stay at that edge (80, the logo column, plus 8).
TEST_F(EpgTest, TitlesBegunBeforeTheVisibleEdgeAndTheNoScheduleLabelStayReadableThere)
{
    channels(2);
    store()[0]["k1"] = { programme(at(13, 30), at(15, 0), "Kuchnia pani Zofii"), programme(at(15, 0), at(16, 0), "Ćma"), programme(at(16, 0), at(24, 0), "Łódź") };
    app.http().when("channelId=k2&", engine::ScriptedHttp::refused());
    open(kalvo::module::epg);
    app.advance(1000);
    ASSERT_NEAR(scroll().x, -80, 0.01); // 14:20 at the middle: the visible area begins at 13:53:20
    const Text* title = findText(scroll(), "Kuchnia pani Zofii");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->contentBounds().xMin, 88, 0.01);
    const Text* none = findText(scroll(), "Brak ramówki.");
    ASSERT_NE(none, nullptr);
    EXPECT_NEAR(none->contentBounds().xMin, 88, 0.01);
    const Text* later = findText(scroll(), "Ćma"); // begins at 15:00, well inside: where it begins
    ASSERT_NE(later, nullptr);
    EXPECT_NEAR(later->contentBounds().xMin, 360 - 80 + 8, 0.01);

    // Back at the day's start, both are at their tile's own left edge again.
    scroll().x = 80;
    app.advance(20);
    EXPECT_EQ(title->contentBounds().xMin, 80 + 90 + 8);
    EXPECT_EQ(none->contentBounds().xMin, 80 + 8);
    // With 120 units of its tile in sight, the title is cut to 12 bytes, as a 120-wide tile's is.
    scroll().x = 80 - 240;
    app.advance(20);
    EXPECT_EQ(title->text(), "Kuchnia pani...");
    EXPECT_NEAR(title->contentBounds().xMin, 88, 0.01);
    // Past the title's end (its tile ends 20 right of the visible edge), it stays inside its tile.
    scroll().x = 80 - 360 + 20;
    app.advance(20);
    EXPECT_LE(title->contentBounds().xMax, 80 + 20 - 8 + 1e-9);
    EXPECT_GT(title->contentBounds().xMin - scroll().x, 90 + 8); // moved along, as far as its tile allows
}

TEST_F(EpgTest, TodayStartsAtTheDownloadHourWithTheLineAtTheMiddle)
{
    channels(2);
    open(kalvo::module::epg);
    app.advance(100);

    std::vector<std::pair<std::string, double>> labels;
    for (const Text* text : all<Text>(topView()))
        labels.emplace_back(text->text(), text->contentBounds().xMin - topView().x);
    ASSERT_EQ(labels.size(), 23u);
    EXPECT_EQ(labels[0], std::make_pair(std::string("13:00"), 6.0));
    EXPECT_EQ(labels[1], std::make_pair(std::string("13:30"), 96.0));
    EXPECT_EQ(labels[2], std::make_pair(std::string("14:00"), 186.0));
    EXPECT_EQ(labels[22], std::make_pair(std::string("24:00"), 90 * 22 + 6.0));

    auto lines = all<engine::Line>(topView());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0]->x, 240, 0.01); // 80 minutes after 13:00
    EXPECT_NEAR(lines[0]->localToContent({ 0, 0 }).x, 160, 0.01);

    // The line moves with the clock, every 5 s.
    app.advance(60000);
    EXPECT_NEAR(lines[0]->x, 243, 0.3);
}

TEST_F(EpgTest, AnotherDayStartsAtMidnightWithoutLine)
{
    channels(1);
    store()[1]["k1"] = { programme(at(0, 0, 1), at(14, 30, 1), "Noc"), programme(at(14, 0, 1), at(23, 59, 1), "Dzień") };
    open(kalvo::module::epg, 1);
    app.advance(1000);

    const auto* first = findText(topView(), "0:00");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->contentBounds().xMin, 80 + 6);
    EXPECT_NE(findText(topView(), "24:00"), nullptr);
    EXPECT_TRUE(all<engine::Line>(topView()).empty());
    const auto seen = tiles();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].left, 0);
    EXPECT_TRUE(same(seen[0].back, 0.957, 0.957, 0.957));
}

TEST_F(EpgTest, ChannelsWithoutProgrammesAndFailedReplies)
{
    channels(3);
    // k1's list is there but empty; k2's reply is no JSON; k3's request gets no reply at all.
    store()[0]["k1"] = {};
    app.http().when("channelId=k2&", engine::ScriptedHttp::ok("<html>error</html>"));
    app.http().when("channelId=k3&", engine::ScriptedHttp::refused());
    open(kalvo::module::epg);
    app.advance(5000);

    EXPECT_EQ(programmeRequests("k1"), 0u);
    EXPECT_EQ(programmeRequests("k2"), 1u);
    EXPECT_EQ(programmeRequests("k3"), 1u);
    // Two rows with the no-schedule bar, the empty one with nothing.
    const auto bars = shownTexts(scroll());
    EXPECT_EQ(std::count(bars.begin(), bars.end(), "Brak ramówki."), 2);

    // Data arriving later replaces the bar by tiles.
    store()[0]["k2"] = { programme(at(13, 0), at(24, 0), "Całość") };
    app.advance(1000);
    const auto after = shownTexts(scroll());
    EXPECT_EQ(std::count(after.begin(), after.end(), "Brak ramówki."), 1);
    EXPECT_NE(findText(scroll(), "Całość"), nullptr);
}

TEST_F(EpgTest, TapsSwitchTheChannelOrOpenTheProgramme)
{
    RecordedPopups popups;
    popups.install(app.director(), kalvo::module::audition);
    channels(Value::parse(R"([{"id":"k1","zap":"12","name":"Jeden"}])"));
    store()[0]["k1"] = { programme(at(13, 0), at(24, 0), "Całość") };
    open(kalvo::module::epg);
    app.advance(1000);

    // The logo cell of row 1 is centred at (40, 114 + 38).
    app.tap(40, 152);
    app.advance(500);
    EXPECT_EQ(keysSent(), "12");

    app.tap(200, 152);
    app.advance(10);
    ASSERT_EQ(popups.opened.size(), 1u);
    const auto info = kalvo::popups::auditionInfoFromParams(popups.opened[0].second);
    EXPECT_EQ(info.id, "k1");
    EXPECT_EQ(info.zap, "12");
    EXPECT_EQ(info.index, 1);
    EXPECT_EQ(info.channelIndex, 1);
    EXPECT_EQ(info.whatDay, 0);
    EXPECT_EQ(info.channelName, "Jeden");
    EXPECT_EQ(info.whatScreen, "new_audition");
}

TEST_F(EpgTest, FirstOpeningShowsTheInstructionOnce)
{
    RecordedPopups popups;
    popups.install(app.director(), kalvo::module::instruction);
    app.context->saveData.instructionSeen.epg = false;
    channels(1);
    open(kalvo::module::epg);
    app.advance(299);
    EXPECT_TRUE(popups.opened.empty());
    app.advance(2);
    ASSERT_EQ(popups.opened.size(), 1u);
    EXPECT_EQ(popups.opened[0].second, Value({ { "whatScreen", "epg" } }));
    EXPECT_EQ(app.context->saveData.instructionSeen.epg, true);

    app.director().closePopup();
    app.advance(100);
    open(kalvo::module::epg);
    app.advance(1000);
    EXPECT_EQ(popups.opened.size(), 1u);
}

}
}
