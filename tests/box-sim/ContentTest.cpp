// The content server: the apps document and the box's list agree, pictures are PNGs where the
// documents point, channel logos exist for every channel but one, and the promo document
// follows the options it was started with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "HttpHelpers.h"
#include "support/BoxSimProcess.h"

namespace boxsim::testing {
namespace {

using nlohmann::json;
using testsupport::BoxSimProcess;
using testsupport::loopbackArguments;

// Compares the eight signature bytes and the content type, not the picture data. A request that
// got no reply counts as no PNG, so callers may pass a failed result.
bool isPng(const httplib::Result& reply) {
    return reply && reply->status == 200 && reply->body.starts_with("\x89PNG\r\n\x1a\n") &&
           reply->get_header_value("Content-Type") == "image/png";
}

// The path of an address on the content server ("http://127.0.0.1:PORT/x" -> "/x").
std::string pathOf(const std::string& url) { return url.substr(url.find('/', std::string("http://").size())); }

// gtest builds a new fixture for each test, so each test talks to an emulator of its own. sim has
// to stay declared before the two clients, because their initialisers ask it for ports.
class ContentTest : public ::testing::Test {
protected:
    // The extra arguments follow those of a single loopback box; derived fixtures use them to
    // start the emulator with other options.
    explicit ContentTest(std::vector<std::string> extra = {}) : sim(loopbackArguments(1, std::move(extra))) {}
    // A fatal failure here makes gtest skip the test body, so the bodies may rely on a running
    // emulator.
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.startupOutput(); }

    BoxSimProcess sim;
    // Port 1 merely fills the place when start-up failed: the ports are asked for once sim is
    // ready, and SetUp stops the test before the client is used.
    httplib::Client content{"127.0.0.1", sim.ready() ? sim.contentPort() : 1};
    httplib::Client box{"127.0.0.1", sim.ready() ? sim.port(0) : 1};
};

TEST_F(ContentTest, AppsDocumentIsServedAtBothPathsAndMatchesTheBox) {
    const json document = getJson(content, "/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json");
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(getJson(content, "/xmltv/lib/pilot/kalvoPadAppsSettings.json"), document);

    std::set<std::string> documentIds;
    // The set holds the "Id" values, which the box reports, while "categories_sets" refers to apps
    // by their key in the document.
    for (const auto& [key, app] : document["apps"].items()) documentIds.insert(app["Id"].get<std::string>());
    std::set<std::string> categories;
    for (const json& category : document["categories_list"]) {
        categories.insert(category["id"].get<std::string>());
        EXPECT_TRUE(document["categories_sets"].contains(category["id"].get<std::string>()));
    }
    for (const json& key : document["categories_sets"]["all"]) EXPECT_TRUE(document["apps"].contains(key));

    // The box reports most of the document's apps, and one system app the document lacks.
    const json boxApps = getJson(box, "/Applications/State/get");
    // count() on a set gives 0 or 1. With document ids a, b, c and box apps a, b, x, known is 2: 2
    // + 1 equals the box's three apps, and 2 is less than the document's three.
    int known = 0;
    for (const json& app : boxApps) known += documentIds.count(app["id"].get<std::string>());
    EXPECT_EQ(known + 1, static_cast<int>(boxApps.size()));
    EXPECT_LT(known, static_cast<int>(documentIds.size()));
}

TEST_F(ContentTest, TilePicturesArePngsOrMissingOnPurpose) {
    const json document = getJson(content, "/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json");
    int pictures = 0, missing = 0;
    for (const auto& [key, app] : document["apps"].items()) {
        const std::string url = app["GridImg_url"];
        // pathOf drops host and port, so an address pointing at another server would go unnoticed
        // without this check.
        ASSERT_TRUE(url.starts_with("http://" + sim.content() + "/")) << url;
        const auto reply = content.Get(pathOf(url).c_str());
        // Any other answer, such as status 200 with a wrong content type, is counted in neither
        // number.
        if (isPng(reply)) ++pictures;
        else if (reply && reply->status == 404) ++missing;
        // The 404 on the right is that of the grid picture: an app without one is excused from
        // having a list picture too.
        EXPECT_TRUE(isPng(content.Get(pathOf(app["ListImg_url"]).c_str())) || reply->status == 404);
    }
    EXPECT_GT(pictures, 10);
    EXPECT_EQ(missing, 1);
}

TEST_F(ContentTest, EveryChannelButOneHasALogo) {
    int missing = 0;
    for (const json& channel : getJson(box, "/Live/Channels/getList")) {
        // Ids such as "Film+1" or "Info 24" hold characters that must be percent-encoded in a
        // path.
        const auto reply = content.Get(("/xmltv/logo/black/" + encode(channel["id"]) + ".png").c_str());
        if (!isPng(reply)) {
            ++missing;
            EXPECT_EQ(channel["id"], "region");
            EXPECT_EQ(reply->status, 404);
        }
    }
    // The loop alone would also pass if "region" had a logo; the count makes its absence a
    // requirement.
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(content.Get("/xmltv/logo/black/no-such-channel.png")->status, 404);
}

TEST_F(ContentTest, DefaultPromoOpensAnAppAndIsShownEveryThirdStart) {
    const json document = getJson(content, "/xmltv/lib/pilot/kalvoPadPromo.json");
    const json& promo = document["promo_start"];
    // "promo_list" names keys of records in the same document, and its first entry deliberately
    // has none.
    EXPECT_EQ(document["promo_list"].back(), "promo_start");
    EXPECT_FALSE(document.contains(document["promo_list"][0].get<std::string>()));  // a key without a record
    EXPECT_TRUE(promo["isActive"]);
    EXPECT_EQ(promo["showEvery"], 2);
    // Months count from 1, so the default window runs from 1 January to 31 December, the whole
    // year.
    EXPECT_EQ(promo["startDate"], json({{"month", 1}, {"day", 1}}));
    EXPECT_EQ(promo["endDate"], json({{"month", 12}, {"day", 31}}));
    // Both actions are present in the record; "isActive" tells which one applies.
    EXPECT_TRUE(promo["action"]["app"]["isActive"]);
    EXPECT_FALSE(promo["action"]["zap"]["isActive"]);
    EXPECT_TRUE(isPng(content.Get(pathOf(promo["imageUrl"]).c_str())));
}

class ZapPromoTest : public ContentTest {
protected:
    // The window is written month-day:month-day, so "11-25:12-05" must come out as 25 November to
    // 5 December.
    ZapPromoTest() : ContentTest({"--promo", "zap", "--promo-window", "11-25:12-05", "--promo-show-once"}) {}
};

TEST_F(ZapPromoTest, FollowsItsOptions) {
    const json promo = getJson(content, "/xmltv/lib/pilot/kalvoPadPromo.json")["promo_start"];
    EXPECT_EQ(promo["startDate"], json({{"month", 11}, {"day", 25}}));
    EXPECT_EQ(promo["endDate"], json({{"month", 12}, {"day", 5}}));
    EXPECT_TRUE(promo["showOnce"]);
    EXPECT_FALSE(promo["action"]["app"]["isActive"]);
    // The whole object is compared, so an added field or a numeric target instead of the string
    // "4" fails.
    EXPECT_EQ(promo["action"]["zap"], json({{"isActive", true}, {"target", "4"}}));  // Film+1
}

class NoPromoTest : public ContentTest {
protected:
    NoPromoTest() : ContentTest({"--promo", "off"}) {}
};

TEST_F(NoPromoTest, ListsNoPromos) {
    // With promos off the document is still served, holding an empty list and no "promo_start"
    // record.
    EXPECT_EQ(getJson(content, "/xmltv/lib/pilot/kalvoPadPromo.json"), json({{"promo_list", json::array()}}));
}

class AssetsTest : public ContentTest {
protected:
    static std::string folder() {
        // The lambda runs on the first call; later calls return the stored path without building
        // the folder again. The process id in the name keeps test programs running at the same
        // time apart.
        static const std::string path = [] {
            const auto dir = std::filesystem::temp_directory_path() / ("box-sim-assets-" + std::to_string(getpid()));
            std::filesystem::create_directories(dir / "xmltv/lib/pilot");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the emulator starts. The server replaces ${CONTENT} with its own address.
            std::ofstream(dir / "xmltv/lib/pilot/kalvoPadPromo.json") << R"({"promo_list":[],"image":"${CONTENT}/x.png"})";
            std::ofstream(dir / "secret.txt") << "outside";
            return dir.string();
        }();
        return path;
    }
    // folder() is static because it is called before the base class is constructed.
    AssetsTest() : ContentTest({"--assets", folder()}) {}
    ~AssetsTest() override { std::filesystem::remove_all(folder()); }
};

TEST_F(AssetsTest, FilesTakeThePlaceOfGeneratedContentButCannotBeEscaped) {
    const json promo = getJson(content, "/xmltv/lib/pilot/kalvoPadPromo.json");
    EXPECT_EQ(promo["image"], "http://" + sim.content() + "/x.png");
    EXPECT_EQ(content.Get("/secret.txt")->body, "outside");  // inside the folder: served
    // Decoded, this is /xmltv/../../etc/passwd, which climbs one level above the assets folder.
    // The next request spells the dots as %2E instead of the slashes as %2F.
    EXPECT_NE(content.Get("/xmltv/..%2F..%2Fetc/passwd")->status, 200);
    EXPECT_NE(content.Get("/%2E%2E/%2E%2E/etc/passwd")->status, 200);
    // What the folder lacks is still generated.
    EXPECT_TRUE(getJson(content, "/xmltv/lib/pilot/kalvoPadAppsSettings.json").is_object());
}

}  // namespace
}  // namespace boxsim::testing
