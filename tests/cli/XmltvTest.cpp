#include "tools/cli/Xmltv.h"

#include "engine/core/Clock.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <regex>
#include <set>
#include <sstream>

using namespace kalvo::cli;

namespace {

// What importers and the XMLTV validator accept as a channel id.
const std::regex validXmltvId("^[-a-zA-Z0-9]+(\\.[-a-zA-Z0-9]+)+$");

}

TEST(Xmltv, ChannelIdsBecomeValidXmltvIdsOneToOne)
{
    struct Case {
        const char* boxId;
        const char* xmltvId;
    };
    const Case cases[] = {
        { "tele5", "tele5.kalvo" },
        { "Film+1", "Film-2b1.kalvo" },
        { "Info 24", "Info-2024.kalvo" },
        { "a-b", "a--b.kalvo" },
        { "a.b", "a-2eb.kalvo" },
        { "Dom&Ogr\xC3\xB3" "d", "Dom-26Ogr-c3-b3d.kalvo" },
        { "", "-.kalvo" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmltvChannelId(c.boxId), c.xmltvId) << c.boxId;

    // Ids built to collide under a careless escape: "-" written as itself, "+" as "-2b", and so on.
    const std::vector<std::string> tricky = { "a-2b", "a+", "a-", "a--", "a-.", "a.-", "-", "--", ".", "..", "../x", "a/b", "a%2Fb", "a?b", "a#b", "A", "a", "x y", "x-20y", "x--20y" };
    std::set<std::string> seen;
    for (const std::string& id : tricky) {
        const std::string mapped = xmltvChannelId(id);
        EXPECT_TRUE(std::regex_match(mapped, validXmltvId)) << id << " -> " << mapped;
        EXPECT_TRUE(seen.insert(mapped).second) << id << " collides as " << mapped;
    }
}

TEST(Xmltv, EpisodeNumbersCountFromZeroInThreePieces)
{
    struct Case {
        const char* episodeNum;
        std::optional<std::string> xmltvNs;
    };
    const Case cases[] = {
        { "1.12", "0.11." },
        { "3", "2.." },
        { "2.5.1", "1.4.0" },
        { ".7", ".6." },
        { "0.3", std::nullopt }, // counted from 1: a 0 is not a number the box would give
        { "1.x", std::nullopt },
        { "1.2.3.4", std::nullopt },
        { "-1.2", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmltvEpisode(c.episodeNum), c.xmltvNs) << c.episodeNum;
}

TEST(Xmltv, TimesAreLocalWithTheirOffset)
{
    engine::setTimeZone("Europe/Warsaw");
    EXPECT_EQ(xmltvTime(1768503600), "20260115200000 +0100");
    EXPECT_EQ(xmltvTime(1784138400), "20260715200000 +0200");
    // Either side of the change to summer time, and the zone's mean time of 1900.
    EXPECT_EQ(xmltvTime(1774745999), "20260329015959 +0100");
    EXPECT_EQ(xmltvTime(1774746000), "20260329030000 +0200");
    EXPECT_EQ(xmltvTime(-2208988800), "19000101012400 +0124");
    engine::setTimeZone("Asia/Kathmandu");
    EXPECT_EQ(xmltvTime(1768503600), "20260116004500 +0545");
    engine::setTimeZone("America/St_Johns");
    EXPECT_EQ(xmltvTime(1768503600), "20260115153000 -0330");

    // Beyond the years XMLTV can write there is no time at all.
    engine::setTimeZone("Europe/Warsaw");
    for (int64_t t : { INT64_MAX, INT64_MIN, int64_t(253402300800), int64_t(-30610224001), int64_t(-62135596800) })
        EXPECT_EQ(xmltvTime(static_cast<std::time_t>(t)), "") << t;
    EXPECT_EQ(xmltvTime(253402214399), "99991231005959 +0100");
}

TEST(Xmltv, AProgrammeWhoseTimesAreNoDatesIsLeftOutAndCounted)
{
    engine::setTimeZone("Europe/Warsaw");
    std::ostringstream out;
    XmltvWriter writer(out);
    writer.begin();
    writer.channel({ .id = "tele5", .zap = "1", .name = "Tele 5" });
    const int written = writer.programmes("tele5", {
        { .startTime = 1768503600, .endTime = 1768507200, .name = "a" },
        { .startTime = INT64_MAX, .endTime = 1768507200, .name = "b" },
        { .startTime = 1768507200, .endTime = 9000000000000000000, .name = "c" },
        { .startTime = 1768507200, .endTime = INT64_MIN, .name = "d" }, // no stop, as it ends before it starts
    });
    writer.end();
    EXPECT_EQ(written, 2);
    EXPECT_EQ(writer.programmeCount(), 2);
    EXPECT_EQ(writer.leftOutCount(), 2);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.str().c_str())) << out.str();
    std::vector<std::string> titles;
    for (pugi::xml_node programme : doc.child("tv").children("programme"))
        titles.push_back(programme.child("title").text().get());
    EXPECT_EQ(titles, (std::vector<std::string> { "a", "d" }));
}

TEST(Xmltv, TheWriterKeepsWhatTheBoxSentAndLeavesOutWhatXmltvForbids)
{
    engine::setTimeZone("Europe/Warsaw");
    std::ostringstream out;
    XmltvWriter writer(out);
    writer.begin();
    writer.channel({ .id = "Film+1", .zap = "12", .name = "Film <1> & Co", .logo = "http://127.0.0.1:8080/xmltv/logo/black/Film%2B1.png" });
    writer.channel({ .id = "tele5", .zap = "1", .name = "" });
    writer.programmes("Film+1", { { .startTime = 1768503600, .endTime = 1768507200, .name = "Kot & \"pies\"\x01", .description = "Opis <b>\xC2\x85\xC5\xBC\xFF", .subcategory = "film", .episodeNum = "1.12" } });
    writer.programmes("tele5", { { .startTime = 1768503600, .endTime = 1768503600, .name = "  ", .description = "", .subcategory = "" } });
    writer.end();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.str().c_str())) << out.str();
    const pugi::xml_node tv = doc.child("tv");
    EXPECT_EQ(writer.channelCount(), 2);
    EXPECT_EQ(writer.programmeCount(), 2);

    const pugi::xml_node film = tv.find_child_by_attribute("channel", "id", "Film-2b1.kalvo");
    ASSERT_TRUE(film);
    std::vector<std::string> names;
    for (pugi::xml_node name : film.children("display-name"))
        names.push_back(name.text().get());
    EXPECT_EQ(names, (std::vector<std::string> { "Film <1> & Co", "12", "Film+1" }));
    EXPECT_STREQ(film.child("display-name").attribute("lang").value(), "pl");
    EXPECT_STREQ(film.child("icon").attribute("src").value(), "http://127.0.0.1:8080/xmltv/logo/black/Film%2B1.png");
    // A channel without a name is shown by its id; without a logo it has no icon.
    const pugi::xml_node tele5 = tv.find_child_by_attribute("channel", "id", "tele5.kalvo");
    EXPECT_STREQ(tele5.child("display-name").text().get(), "tele5");
    EXPECT_FALSE(tele5.child("icon"));

    const pugi::xml_node first = tv.child("programme");
    EXPECT_STREQ(first.attribute("start").value(), "20260115200000 +0100");
    EXPECT_STREQ(first.attribute("stop").value(), "20260115210000 +0100");
    EXPECT_STREQ(first.attribute("channel").value(), "Film-2b1.kalvo");
    EXPECT_STREQ(first.child("title").text().get(), "Kot & \"pies\""); // the control character is dropped
    // A C1 control character and a byte that is not UTF-8 are dropped; the letter ż stays.
    EXPECT_STREQ(first.child("desc").text().get(), "Opis <b>\xC5\xBC");
    EXPECT_STREQ(first.child("category").text().get(), "film");
    EXPECT_STREQ(first.find_child_by_attribute("episode-num", "system", "xmltv_ns").text().get(), "0.11.");
    EXPECT_STREQ(first.find_child_by_attribute("episode-num", "system", "onscreen").text().get(), "1.12");

    // No title: the stand-in; an empty description and category are left out; a programme that
    // ends where it starts has no stop.
    const pugi::xml_node second = first.next_sibling("programme");
    EXPECT_STREQ(second.child("title").text().get(), XmltvWriter::titleless);
    EXPECT_FALSE(second.child("desc"));
    EXPECT_FALSE(second.child("category"));
    EXPECT_FALSE(second.child("episode-num"));
    EXPECT_FALSE(second.attribute("stop"));
}
