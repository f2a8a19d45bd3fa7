/*
 * Tests the app list, the opening of apps, the promos and the logo addresses of the api against
 * scripted HTTP answers. A test sets the answers by a piece of the address, makes the call, and
 * moves the time on with t.advance before it looks at what the callback heard and what the api
 * holds. The app list is put together from two answers, the settings document and the box's own
 * list. Promos also depend on the local date and on what earlier starts left in the saved data, so
 * the order of calls within a test matters.
 */
#include "Fixture.h"

using namespace boxlink;
using engine::ScriptedHttp;
using nlohmann::json;

namespace {

// Adds short ways to run a merge and to read its result: by category, by active app and by set.
struct AppsTest : BoxLinkTest {
    // Runs getAppsData against a document and the box's list; the outcome, or "" when none came.
    std::string merge(const json& document, const json& boxApps)
    {
        // A test may call this more than once, so the answers of the run before are dropped first.
        http().clearRules();
        http().when("kalvoPadAppsSettings", ScriptedHttp::ok(document.dump()));
        http().when("/Applications/State/get", ScriptedHttp::ok(boxApps.dump()));
        std::string outcome;
        // The callback writes to a local variable, so it must be called within the advance below.
        // Answers with a delay need a set-up of their own, as in the reset test.
        api->getAppsData([&](std::string_view result) { outcome = result; });
        t.advance(1);
        return outcome;
    }
    std::vector<std::string> categoryIds()
    {
        std::vector<std::string> ids;
        for (auto& category : api->returnAppsData().categoriesList)
            ids.push_back(category.id);
        return ids;
    }
    std::vector<std::string> activeApps(std::string_view category)
    {
        // These are the records' Ids ("A"), while the sets hold the document's keys ("a");
        // expected values differ in case for that reason.
        std::vector<std::string> ids;
        for (auto* app : api->returnActiveApps(category))
            ids.push_back(app->Id);
        return ids;
    }
    // at() throws when the document gave no such set, which fails the test.
    std::vector<std::string> set(const std::string& category) { return api->returnAppsData().categoriesSets.at(category); }
};

// Gives three kinds of record: isActive false by default, true, or no such member at all when
// passed nullopt. The merge treats a missing member differently from false.
json app(const std::string& id, std::optional<bool> isActive = false)
{
    json record = { { "Id", id }, { "Name", "App " + id }, { "GridImg_url", "http://cdn/" + id + "_g.png" }, { "ListImg_url", "http://cdn/" + id + "_l.png" } };
    if (isActive)
        record["isActive"] = *isActive;
    return record;
}

// Here the member is "id", in the document it is "Id". The state is "stopped" throughout, so an
// app that turns out active does so because the box lists it, not because it is running.
json boxList(std::initializer_list<const char*> ids)
{
    json list = json::array();
    for (const char* id : ids)
        list.push_back({ { "id", id }, { "state", "stopped" } });
    return list;
}

// Categories: "video" (a, b, c), "games" (d, e), "news" inactive (b, f); "all" lists a to f.
json document()
{
    // "b" stands in both "video" and "news", so the tests can see what an inactive category does
    // to an app it shares. Each record starts with isActive false.
    return {
        { "categories_list", json::array({ { { "id", "video" }, { "name", "Wideo" }, { "isActive", true } }, { { "id", "games" }, { "name", "Gry" }, { "isActive", true } }, { { "id", "news" }, { "name", "Wiadomości" }, { "isActive", false } } }) },
        { "categories_sets", { { "all", { "a", "b", "c", "d", "e", "f" } }, { "video", { "a", "b", "c" } }, { "games", { "d", "e" } }, { "news", { "b", "f" } } } },
        { "apps", { { "a", app("A") }, { "b", app("B") }, { "c", app("C") }, { "d", app("D") }, { "e", app("E") }, { "f", app("F") } } },
    };
}

}

// The inactive category is dealt with first: "all" loses b and f and keeps a, c, d and e. The
// box's ids are then matched against what is left, which marks A and C active, and last the
// categories' sets lose their unmatched apps.
TEST_F(AppsTest, TheMergeKeepsWhatTheBoxReportsAndDropsInactiveAndEmptiedCategories)
{
    // The box runs A, B, C and F but neither D nor E.
    EXPECT_EQ(merge(document(), boxList({ "A", "B", "C", "F", "Z" })), "success");

    EXPECT_EQ(categoryIds(), (std::vector<std::string> { "video" })) << "news is inactive, games lost both of its apps";
    // The inactive category's apps left "all", even B that video lists too; so the box's B
    // was never matched and left video as well.
    EXPECT_EQ(set("all"), (std::vector<std::string> { "a", "c", "d", "e" }));
    EXPECT_EQ(set("video"), (std::vector<std::string> { "a", "c" }));
    // The emptied set stays in categoriesSets although its category left the list.
    EXPECT_EQ(set("games"), std::vector<std::string> {});
    // d and e are still in "all", but the box did not report them, so they are not handed out as
    // active.
    EXPECT_EQ(activeApps("all"), (std::vector<std::string> { "A", "C" }));
    EXPECT_EQ(activeApps("video"), (std::vector<std::string> { "A", "C" }));
    // An unknown category gives an empty list, not an error.
    EXPECT_EQ(activeApps("nothing"), std::vector<std::string> {});

    const auto& requests = http().sent();
    // An assertion that stops the test, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request.url, "http://127.0.0.1:8080/xmltv/lib/pilot/kalvoPadAppsSettings_v2.json");
    EXPECT_EQ(requests[1].request.url, "http://10.0.0.5/Applications/State/get");
    for (auto& sent : requests)
        EXPECT_EQ(sent.request.headers.size(), 1u);
}

TEST_F(AppsTest, UnreportedAppsInARowLeaveTheirSetAndAnAppWithoutIsActiveStaysUnshown)
{
    json doc = document();
    doc["apps"]["c"] = app("C", std::nullopt);
    EXPECT_EQ(merge(doc, boxList({ "A", "D" })), "success");
    // The box reports neither b nor c. b has isActive false and leaves the set; c has no isActive,
    // so it stays in the set, yet the next check shows it is not active.
    EXPECT_EQ(set("video"), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(activeApps("video"), (std::vector<std::string> { "A" }));
    EXPECT_EQ(set("games"), (std::vector<std::string> { "d" }));
    // "games" keeps its place because d is left in its set after e has gone.
    EXPECT_EQ(categoryIds(), (std::vector<std::string> { "video", "games" }));
}

TEST_F(AppsTest, AnAppTheDocumentOffersButTheBoxDoesNotReportIsNotListed)
{
    // "video" offers a and b, the document marks both active; the box runs only a. "games" holds
    // only d, active in the document, which the box lacks: the category goes too.
    json doc = document();
    // e keeps its false, so "games" has one app of each kind and must lose both.
    for (const char* key : { "a", "b", "d" })
        doc["apps"][key]["isActive"] = true;
    EXPECT_EQ(merge(doc, boxList({ "A" })), "success");
    EXPECT_EQ(activeApps("video"), (std::vector<std::string> { "A" }));
    // d is the telling one: it is still listed in "all" and the document calls it active, but
    // without the box's word it is left out.
    EXPECT_EQ(activeApps("all"), (std::vector<std::string> { "A" }));
    EXPECT_EQ(categoryIds(), (std::vector<std::string> { "video" }));
}

TEST_F(AppsTest, BadDocumentsAndBoxListsEndWithoutSuccess)
{
    // emptyData tells whether the api holds nothing at all afterwards, which is apart from the
    // outcome: a good document stays held even when the box's list cannot be used.
    struct Case {
        std::string name;
        std::string document;
        std::string boxApps;
        std::string outcome;
        bool emptyData;
    };
    const std::string good = document().dump();
    // An outcome of "" means the callback was not called. Wrongly typed members do not stop a run:
    // their case still ends in "success", while a document or a list of the wrong overall kind
    // does not.
    const Case cases[] = {
        { "document not JSON", "<html>", "[]", "", true },
        { "document an array", "[1]", "[]", "", true },
        { "no categories_list", R"({"apps":{"a":{"Id":"A"}}})", "[]", "", false },
        { "box list not JSON", good, "oops", "", false },
        { "box list an object", good, R"({"id":"A"})", "", false },
        { "wrong member types", R"({"categories_list":[{"id":5},{"id":"x","isActive":"no"}],"categories_sets":{"x":"a","all":[1,"a"]},"apps":{"a":{"Id":1}}})", "[{\"id\":\"A\"}]", "success", false },
        { "deep nesting", std::string(5000, '[') + std::string(5000, ']'), "[]", "", true },
    };
    // The api is the same for all cases, so each starts with the data of the one before. "deep
    // nesting" follows a case that left data behind, so its true also shows that an unreadable
    // document clears what was held.
    for (const Case& c : cases) {
        http().clearRules();
        http().when("kalvoPadAppsSettings", ScriptedHttp::ok(c.document));
        http().when("/Applications/State/get", ScriptedHttp::ok(c.boxApps));
        std::string outcome;
        api->getAppsData([&](std::string_view result) { outcome = result; });
        t.advance(1);
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(api->returnAppsData().empty(), c.emptyData) << c.name;
    }
    // The wrongly typed category entries are left out; the one without a set went in the merge.
    EXPECT_TRUE(api->returnAppsData().categoriesList.empty());

    http().when("kalvoPadAppsSettings", ScriptedHttp::refused());
    std::string outcome;
    api->getAppsData([&](std::string_view result) { outcome = result; });
    t.advance(1);
    EXPECT_EQ(outcome, "");
    // A content server that cannot be reached is passed over without an alert to the user.
    EXPECT_TRUE(alerts().empty());
}

TEST_F(AppsTest, OpeningAnAppTellsWhetherTheBoxStartedItWithoutAWifiCheck)
{
    // The phone is on mobile data, yet the requests below must still go out.
    t.network().state = { .connected = true, .mobile = true };
    struct Case {
        ScriptedHttp::Answer answer;
        kalvo::Api::AppOpening heard;
    } cases[] = {
        { ScriptedHttp::ok(""), kalvo::Api::AppOpening::started },
        { ScriptedHttp::reply(204, ""), kalvo::Api::AppOpening::started },
        { ScriptedHttp::reply(404, "{\"status\":\"no such app\"}"), kalvo::Api::AppOpening::refused },
        { ScriptedHttp::reply(500, ""), kalvo::Api::AppOpening::refused },
        { ScriptedHttp::refused(), kalvo::Api::AppOpening::noReply },
    };
    // The rules are not cleared between cases, so each case relies on its new answer being the one
    // the next request gets.
    for (const Case& c : cases) {
        http().when("/Applications/Lifecycle/open", c.answer);
        std::vector<kalvo::Api::AppOpening> heard;
        api->turnOnApp("tv.kalvo/vod app", [&](kalvo::Api::AppOpening opening) { heard.push_back(opening); });
        t.advance(1);
        // Comparing whole lists also proves that the callback came exactly once.
        EXPECT_EQ(heard, std::vector<kalvo::Api::AppOpening> { c.heard }) << c.answer.status;
    }
    // The id's slash and space are escaped as %2F and %20, so the id stays one query value.
    EXPECT_EQ(http().sent()[0].request.url, "http://10.0.0.5/Applications/Lifecycle/open?appId=tv.kalvo%2Fvod%20app");
    EXPECT_TRUE(alerts().empty());
    // Without a callback, or once dropped, nothing is heard.
    api->turnOnApp("a");
    bool called = false;
    // Cancelled before the time moves on, so the answer has nobody left to tell.
    api->turnOnApp("b", [&](kalvo::Api::AppOpening) { called = true; }).cancel();
    t.advance(1);
    EXPECT_FALSE(called);
}

namespace {

// Builds promo records and plays single starts of the app; the saved data lives on between the
// starts of one test.
struct PromoTest : BoxLinkTest {
    // The defaults make a promo that is active and may show at every start, so a test that passes
    // just dates sees the effect of the dates alone.
    json promo(const std::string& id, std::pair<int, int> start, std::pair<int, int> end, int showEvery = 0, bool showOnce = false, bool isActive = true)
    {
        // The zap target is a number here on purpose: a later test expects to read it as the text
        // "12".
        return {
            { "id", id }, { "isActive", isActive }, { "startDate", { { "month", start.first }, { "day", start.second } } }, { "endDate", { { "month", end.first }, { "day", end.second } } },
            { "showOnce", showOnce }, { "showEvery", showEvery }, { "imageUrl", "http://cdn/" + id + ".png" },
            { "action", { { "url", { { "isActive", false }, { "target", "" } } }, { "zap", { { "isActive", true }, { "target", 12 } } }, { "app", { { "isActive", false }, { "target", "" } } } } },
        };
    }
    // One start of the app: the promo's id, "false", or "" when the callback was not called. A
    // promo answered is shown (its popup records the showing) unless `shown` is false.
    std::string start(const std::string& body, bool shown = true)
    {
        http().clearRules();
        http().when("kalvoPadPromo.json", ScriptedHttp::ok(body));
        std::string answer;
        api->getPromo([&](const std::optional<kalvo::PromoRecord>& record) {
            // "false" stands for a callback that came without a promo, which the tests keep apart
            // from no callback at all.
            answer = record ? record->id : "false";
            if (record && shown)
                api->promoShown(record->id);
        });
        t.advance(1);
        return answer;
    }
};

}

TEST_F(PromoTest, AWindowHoldsTheDaysBetweenItsDatesOfAnyYear)
{
    const json doc = { { "promo_list", { "winter", "spring" } }, { "winter", promo("winter", { 11, 25 }, { 12, 5 }) }, { "spring", promo("spring", { 3, 1 }, { 3, 31 }) } };
    struct Case {
        int month, day;
        std::string shown;
    };
    // Month and day count together as one date: 11-30 lies inside although 30 is above the end's
    // 5, and 12-3 lies inside although 3 is below the start's 25. Both end days belong to the
    // window.
    const Case cases[] = { { 11, 30, "winter" }, { 12, 3, "winter" }, { 12, 5, "winter" }, { 12, 6, "" }, { 11, 24, "" }, { 3, 1, "spring" }, { 3, 31, "spring" }, { 4, 1, "" } };
    for (const Case& c : cases) {
        setLocalTime(2025, c.month, c.day, 12, 0);
        EXPECT_EQ(start(doc.dump()), c.shown) << c.month << "-" << c.day;
    }
    // Over the turn of the year no day is in the window.
    setLocalTime(2026, 12, 31, 12, 0);
    // 12-31 is past the start, 12-20, but it is also past the end, 1-10, when both are taken in
    // the same year.
    EXPECT_EQ(start(json({ { "promo_list", { "x" } }, { "x", promo("x", { 12, 20 }, { 1, 10 }) } }).dump()), "");

    EXPECT_EQ(http().sent()[0].request.url, "http://127.0.0.1:8080/xmltv/lib/pilot/kalvoPadPromo.json");
}

// With showEvery 2, a showing sets the count to 0, the next two starts raise it to 1 and 2 without
// showing, and the start that finds 2 shows again.
TEST_F(PromoTest, ShowEveryTwoShowsAtStartsOneFourAndSevenAndShowOnceOnlyAtTheFirst)
{
    setLocalTime(2026, 1, 15, 12, 0);
    const std::string every = json({ { "promo_list", { "p" } }, { "p", promo("promo-every", { 1, 1 }, { 12, 31 }, 2) } }).dump();
    const std::string once = json({ { "promo_list", { "p" } }, { "p", promo("promo-once", { 1, 1 }, { 12, 31 }, 2, true) } }).dump();
    std::vector<std::string> shownEvery, shownOnce;
    std::vector<json> savedEvery;
    for (int n = 1; n <= 7; ++n) {
        shownEvery.push_back(start(every));
        // Read straight after the start, before the other promo's start can save the document
        // again.
        savedEvery.push_back(savedDocument()["ads"]["promo-every"]);
        // Both promos run side by side in the same saved data; their separate ids keep the counts
        // apart.
        shownOnce.push_back(start(once));
    }
    EXPECT_EQ(shownEvery, (std::vector<std::string> { "promo-every", "", "", "promo-every", "", "", "promo-every" }));
    // A promo already seen with showOnce answers "false", whereas one waiting for its count above
    // does not call back at all. Its showEvery of 2 no longer matters.
    EXPECT_EQ(shownOnce, (std::vector<std::string> { "promo-once", "false", "false", "false", "false", "false", "false" }));
    // Each start's count is in the saved document before the next start, a showing's 0 too.
    const int savedCounts[] = { 0, 1, 2, 0, 1, 2, 0 };
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(savedEvery[n], json({ { "seen", true }, { "seenCount", savedCounts[n] } })) << "start " << n + 1;

    const std::string everyStart = json({ { "promo_list", { "p" } }, { "p", promo("promo-zero", { 1, 1 }, { 12, 31 }, 0) } }).dump();
    EXPECT_EQ(start(everyStart), "promo-zero");
    // A showEvery of 0 leaves no starts to wait for.
    EXPECT_EQ(start(everyStart), "promo-zero");
}

TEST_F(PromoTest, APromoThatNeverReachedTheScreenIsOfferedAgainAtTheNextStart)
{
    setLocalTime(2026, 1, 15, 12, 0);
    const std::string once = json({ { "promo_list", { "p" } }, { "p", promo("promo-once", { 1, 1 }, { 12, 31 }, 2, true) } }).dump();
    // Its picture failed, or the app ended before the popup came: nothing is recorded.
    EXPECT_EQ(start(once, false), "promo-once");
    // The offer alone already made an entry, which at() needs, but seen turns true only through
    // promoShown.
    EXPECT_FALSE(context->saveData.ads.at("promo-once").seen);
    EXPECT_EQ(start(once, true), "promo-once");
    EXPECT_EQ(savedDocument()["ads"]["promo-once"], json({ { "seen", true }, { "seenCount", 0 } }));
    EXPECT_EQ(start(once), "false");
}

// The list is walked in order on 15 January: "missing" has no record, "inactive" is switched off,
// "summer" starts in June, and "good" is taken because its window runs to 31 January.
TEST_F(PromoTest, LaterKeysCountOnlyWhenEarlierOnesAreMissingInactiveOrOutOfTheirWindow)
{
    setLocalTime(2026, 1, 15, 12, 0);
    json doc = { { "promo_list", { "missing", "inactive", "summer", "good", "later" } } };
    doc["inactive"] = promo("inactive", { 1, 1 }, { 12, 31 }, 0, false, false);
    doc["summer"] = promo("summer", { 6, 1 }, { 8, 31 });
    doc["good"] = promo("good", { 1, 1 }, { 1, 31 });
    doc["later"] = promo("later", { 1, 1 }, { 12, 31 });
    // Set up by hand rather than through start(), which gives back just the id, while this test
    // needs the whole record.
    http().when("kalvoPadPromo.json", ScriptedHttp::ok(doc.dump()));
    std::optional<kalvo::PromoRecord> shown;
    api->getPromo([&](const std::optional<kalvo::PromoRecord>& record) { shown = record; });
    t.advance(1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, "good");
    EXPECT_EQ(shown->imageUrl, "http://cdn/good.png");
    EXPECT_TRUE(shown->action.zap.isActive);
    EXPECT_EQ(shown->action.zap.target, "12");
    // The walk ends at the first fit, so no entry is made for a promo after it.
    EXPECT_FALSE(context->saveData.ads.contains("later"));
}

TEST_F(PromoTest, ADocumentThatIsNotJsonAnswersFalseAndAnUnreachableServerNothing)
{
    // A page that is not JSON and a JSON array both answer "false": neither is an object that
    // could hold promos.
    EXPECT_EQ(start("<html>502</html>"), "false");
    EXPECT_EQ(start("[]"), "false");
    // Here the document is an object, but its promo_list is a text and not a list, so no callback
    // comes.
    EXPECT_EQ(start(R"({"promo_list":"p","p":{"id":"p"}})"), "");
    // A start date without its day makes no window, so the promo is passed over as if out of date.
    EXPECT_EQ(start(R"({"promo_list":["p"],"p":{"id":"p","isActive":true,"startDate":{"month":1},"endDate":{"month":12,"day":31}}})"), "");
    // A number beyond any range spoils only itself: the document is read, the window lacks its end.
    EXPECT_EQ(start(R"({"promo_list":["p"],"p":{"id":"p","isActive":true,"startDate":{"month":1,"day":1},"endDate":{"month":1e999,"day":31}}})"), "");
    // A number with a leading zero is not valid JSON, so the whole document is refused. The promo
    // itself would fit on any day, as its window covers the full year.
    EXPECT_EQ(start(R"({"promo_list":["p"],"p":{"id":"p","isActive":true,"startDate":{"month":1,"day":1},"endDate":{"month":12,"day":31}},"q":01})"), "false");

    http().when("kalvoPadPromo.json", ScriptedHttp::refused());
    bool called = false;
    api->getPromo([&](const std::optional<kalvo::PromoRecord>&) { called = true; });
    t.advance(1);
    // Not even an empty record arrives, unlike for a document that was received but could not be
    // read.
    EXPECT_FALSE(called);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(AppsTest, ChannelLogosComeFromTheContentServerWithTheIdAsOnePathSegment)
{
    EXPECT_EQ(api->channelLogoAddress("tvp1"), "http://127.0.0.1:8080/xmltv/logo/black/tvp1.png");
    // Plus, ampersand, slash and question mark are all escaped. The two dots stay, but without a
    // bare slash beside them they cannot lead to another folder.
    EXPECT_EQ(api->channelLogoAddress("Film+1&x/../y?z"), "http://127.0.0.1:8080/xmltv/logo/black/Film%2B1%26x%2F..%2Fy%3Fz.png");
}

TEST_F(AppsTest, AResetWhileTheBoxListIsOnItsWayMergesIntoTheEmptiedDataAndTheOldRunStillSucceeds)
{
    http().when("kalvoPadAppsSettings", ScriptedHttp::ok(document().dump()));
    // The box's answer takes 100, the document's comes at once, which leaves a gap for the reset.
    http().when("/Applications/State/get", ScriptedHttp::ok(boxList({ "A", "B", "D" }).dump(), 100));
    std::vector<std::string> outcomes;
    api->getAppsData([&](std::string_view outcome) { outcomes.emplace_back(outcome); });
    t.advance(10);
    // "news" is gone as soon as the document is read. "games" still stands, because thinning by
    // the box's list has yet to happen.
    ASSERT_EQ(categoryIds(), (std::vector<std::string> { "video", "games" }));

    api->appDataReset();
    EXPECT_TRUE(api->returnAppsData().categoriesList.empty());
    // Brings the time to 110, past the delayed answer.
    t.advance(100);
    // The late "success" of the run before the reset; its merge found nothing to merge into.
    EXPECT_EQ(outcomes, (std::vector<std::string> { "success" }));
    EXPECT_TRUE(api->returnAppsData().categoriesList.empty());
    EXPECT_TRUE(api->returnActiveApps("all").empty());

    // The run that follows the reset fills it again.
    EXPECT_EQ(merge(document(), boxList({ "D" })), "success");
    // The box reports D alone this time, so no app of the earlier run may remain.
    EXPECT_EQ(activeApps("all"), (std::vector<std::string> { "D" }));
}
