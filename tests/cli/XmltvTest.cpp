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

TEST(Xmltv, AProgrammeWhoseTimesAreNoDatesIsLeftOut)
{
    engine::setTimeZone("Europe/Warsaw");
    XmltvWriter writer;
    std::string out;
    XmltvWriter::appendHead(out, "kalvo-cli");
    XmltvWriter::appendChannel(out, { .id = "tele5", .zap = "1", .name = "Tele 5" });
    struct Case {
        XmltvProgramme programme;
        bool written;
    };
    const Case cases[] = {
        { { .startTime = 1768503600, .endTime = 1768507200, .name = "a" }, true },
        { { .startTime = INT64_MAX, .endTime = 1768507200, .name = "b" }, false },
        { { .startTime = 1768507200, .endTime = 9000000000000000000, .name = "c" }, false },
        { { .startTime = 1768507200, .endTime = INT64_MIN, .name = "d" }, true }, // no stop, as it ends before it starts
    };
    for (const Case& c : cases) {
        const size_t before = out.size();
        EXPECT_EQ(writer.appendProgramme(out, "tele5.kalvo", c.programme), c.written) << *c.programme.name;
        EXPECT_EQ(out.size() > before, c.written) << *c.programme.name;
    }
    XmltvWriter::appendEnd(out);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    std::vector<std::string> titles;
    for (pugi::xml_node programme : doc.child("tv").children("programme"))
        titles.push_back(programme.child("title").text().get());
    EXPECT_EQ(titles, (std::vector<std::string> { "a", "d" }));
}

TEST(Xmltv, TextsKeepWhatXmlCanHoldAndNothingThatDrivesATerminal)
{
    struct Case {
        std::string text;
        std::string content;   // as element content
        std::string attribute; // inside an attribute's quotes
    };
    const std::string padding(20, 'x'); // past the first 16 bytes, which are looked at together
    const Case cases[] = {
        { "Kot & <pies> \"Ala\"", "Kot &amp; &lt;pies&gt; \"Ala\"", "Kot &amp; &lt;pies&gt; &quot;Ala&quot;" },
        { "cr\rOVER", "cr&#13;OVER", "cr&#13;OVER" },
        { "tab\tline\nnext", "tab\tline\nnext", "tab&#9;line&#10;next" },
        { "\x1b[2J\x1b]52;c;eA==\x07" "bell", "[2J]52;c;eA==bell", "[2J]52;c;eA==bell" },
        { std::string("nul\0del\x7f", 8), "nuldel", "nuldel" },
        { "C1 \xC2\x9B" "31m \xC2\x85", "C1 31m ", "C1 31m " },
        { "\xC2\xA0\xC2\xAB\xEF\xBF\xBD", "\xC2\xA0\xC2\xAB\xEF\xBF\xBD", "\xC2\xA0\xC2\xAB\xEF\xBF\xBD" }, // no-break space, guillemet, U+FFFD
        { "\xEF\xBF\xBE\xEF\xBF\xBF", "", "" },                                    // the two non-characters
        { "\xFF\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82", "", "" },                  // no UTF-8: bytes, overlong, surrogate, past U+10FFFF, cut off
        { "Żużel: przegląd tygodnia, Źródła Ślęży, Ćma, Łódź \xF0\x9F\x93\xBA", "Żużel: przegląd tygodnia, Źródła Ślęży, Ćma, Łódź \xF0\x9F\x93\xBA", "Żużel: przegląd tygodnia, Źródła Ślęży, Ćma, Łódź \xF0\x9F\x93\xBA" },
        { padding + "&\r" + padding + "\x01", padding + "&amp;&#13;" + padding, padding + "&amp;&#13;" + padding },
        { padding + "żółć", padding + "żółć", padding + "żółć" },
    };
    for (const Case& c : cases) {
        std::string content = "<", attribute = "<";
        appendXmlText(content, c.text);
        appendXmlText(attribute, c.text, true);
        EXPECT_EQ(content, "<" + c.content) << c.text;
        EXPECT_EQ(attribute, "<" + c.attribute) << c.text;
    }
}

TEST(Xmltv, TheWriterKeepsWhatTheBoxSentAndLeavesOutWhatXmltvForbids)
{
    engine::setTimeZone("Europe/Warsaw");
    XmltvWriter writer;
    std::string out;
    XmltvWriter::appendHead(out, "kalvo-cli");
    XmltvWriter::appendChannel(out, { .id = "Film+1", .zap = "12", .name = "Film <1> & Co", .logo = "http://127.0.0.1:8080/xmltv/logo/black/Film%2B1.png?a=1&b=\"2\"" });
    XmltvWriter::appendChannel(out, { .id = "tele5", .zap = "1", .name = "" });
    EXPECT_TRUE(writer.appendProgramme(out, "Film-2b1.kalvo", { .startTime = 1768503600, .endTime = 1768507200, .name = "Kot & \"pies\"\x01", .description = "Opis <b>\xC2\x85\xC5\xBC\xFF", .subcategory = "film", .episodeNum = "1.12" }));
    EXPECT_TRUE(writer.appendProgramme(out, "tele5.kalvo", { .startTime = 1768503600, .endTime = 1768503600, .name = "  \x02", .description = "", .subcategory = "" }));
    EXPECT_TRUE(writer.appendProgramme(out, "tele5.kalvo", { .startTime = 1768507200, .endTime = 1768510800, .name = "cr\rOVER", .description = "\x1b[2J\r\n" }));
    XmltvWriter::appendEnd(out);
    // A terminal showing the document meets no control character but the line ends.
    EXPECT_EQ(out.find_first_of(std::string("\r\x1b\x01\x02\x7f", 5)), std::string::npos);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    const pugi::xml_node tv = doc.child("tv");
    EXPECT_STREQ(tv.attribute("generator-info-name").value(), "kalvo-cli");

    const pugi::xml_node film = tv.find_child_by_attribute("channel", "id", "Film-2b1.kalvo");
    ASSERT_TRUE(film);
    std::vector<std::string> names;
    for (pugi::xml_node name : film.children("display-name"))
        names.push_back(name.text().get());
    EXPECT_EQ(names, (std::vector<std::string> { "Film <1> & Co", "12", "Film+1" }));
    EXPECT_STREQ(film.child("display-name").attribute("lang").value(), "pl");
    EXPECT_STREQ(film.child("icon").attribute("src").value(), "http://127.0.0.1:8080/xmltv/logo/black/Film%2B1.png?a=1&b=\"2\"");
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

    // No title (or one of only white space and control characters): the stand-in; an empty
    // description and category are left out; a programme that ends where it starts has no stop.
    const pugi::xml_node second = first.next_sibling("programme");
    EXPECT_STREQ(second.child("title").text().get(), XmltvWriter::titleless);
    EXPECT_FALSE(second.child("desc"));
    EXPECT_FALSE(second.child("category"));
    EXPECT_FALSE(second.child("episode-num"));
    EXPECT_FALSE(second.attribute("stop"));

    // A carriage return is kept as a reference, which a reader gives back as the character.
    const pugi::xml_node third = second.next_sibling("programme");
    EXPECT_STREQ(third.child("title").text().get(), "cr\rOVER");
    EXPECT_STREQ(third.child("desc").text().get(), "[2J\r\n");
}
