/*
 * Drives the day and category pickers through their option sheet, from opening to the value handed
 * to the callback. The sheet is a custom view of the director and not part of the popup, so
 * rowsOf() and the taps look it up under customId::nativeOptions. A picker reports once when it
 * closes, with a value if a row was chosen and with nullopt otherwise. The day tests depend on
 * canned answers that tell the picker which days have data.
 */
#include "Fixture.h"

#include "app/scenes/popups/pick_category.h"
#include "app/scenes/popups/pick_day.h"

#include <algorithm>

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

// The sheet's rows top to bottom, and which of them is active (white text).
struct SheetRows {
    std::vector<std::string> names;
    std::vector<std::string> active;
};

// Returns empty lists when no sheet is up, so a missing sheet shows as a failed comparison and not
// as a crash.
SheetRows rowsOf(Details& app)
{
    std::vector<engine::Text*> texts;
    View* sheet = app.director().customView(customId::nativeOptions);
    if (sheet)
        Details::collect<engine::Text>(*sheet, texts);
    // Tree order need not be screen order, so the texts are sorted by their top edge.
    std::sort(texts.begin(), texts.end(), [](auto* a, auto* b) { return a->contentBounds().yMin < b->contentBounds().yMin; });
    SheetRows rows;
    for (auto* text : texts) {
        rows.names.push_back(text->text());
        // Only pure white counts as active; a row in any other colour is listed in names alone.
        if (text->fill.r == 1 && text->fill.g == 1 && text->fill.b == 1)
            rows.active.push_back(text->text());
    }
    return rows;
}

// Days with data: today and the two days after it.
void boxWithThreeDays(Details& app)
{
    // Rules answer newest first: the 404s below win over this.
    app.http().when([](const engine::HttpRequest& request) { return request.url.find("channelId=tele5") != std::string::npos; }, ScriptedHttp::reply(200, "[]"));
    // Refuses tele5 requests that start before now or more than 2 * 86400 = 172800 s after it.
    // Starts at now, now + 86400 and now + 172800 fall through to the 200 above, while now +
    // 259200 gets the 404.
    app.http().when([](const engine::HttpRequest& request) {
        if (request.url.find("channelId=tele5") == std::string::npos)
            return false;
        const auto at = request.url.find("startTime=");
        // Skips the 10 characters of "startTime="; stoll then stops at the first character that is
        // not a digit. The request has to carry this parameter, as its absence is not handled.
        const long long start = std::stoll(request.url.substr(at + 10));
        return start < Details::now || start > Details::now + 2 * 86400;
    },
        ScriptedHttp::reply(404, "[]"));
}

}

TEST(PickDay, ListsTheDaysTopToBottomWithTheCurrentOneActive)
{
    // Both platforms must give the same rows and the same result.
    for (auto device : { kalvo::testing::iPhone(), kalvo::testing::android() }) {
        Details app(device);
        boxWithThreeDays(app);
        std::vector<std::optional<Value>> results;
        // No day known yet: the picker probes the box first.
        app.director().openPopup({ .moduleName = module::pickDay, .params = popups::pickDayParams({ .yPos = 90, .whatDay = 1, .whatScreen = "list" }), .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
        app.advance(1000);
        const SheetRows rows = rowsOf(app);
        // Today, 15-01-2026, appears as "dzisiaj" and later days as dates. whatDay counts from
        // today, so the 1 passed in marks 16-01-2026 as active.
        EXPECT_EQ(rows.names, (std::vector<std::string> { "dzisiaj", "16-01-2026", "17-01-2026" }));
        EXPECT_EQ(rows.active, (std::vector<std::string> { "16-01-2026" }));

        // Choosing returns {whatDay, lable}.
        std::vector<engine::Text*> texts;
        Details::collect<engine::Text>(*app.director().customView(customId::nativeOptions), texts, [](engine::Text& t) { return t.text() == "17-01-2026"; });
        app.tapOn(*texts.front());
        app.advance(1000);
        // Exactly one result: the tap chooses the day and closes the picker without reporting a
        // second time.
        ASSERT_EQ(results.size(), 1u);
        auto day = popups::pickedDay(results.front());
        ASSERT_TRUE(day);
        EXPECT_EQ(day->whatDay, 2);
        EXPECT_EQ(day->lable, "17-01-2026");
        EXPECT_EQ(app.director().popupCount(), 0);
    }
}

TEST(PickDay, NoDaysGivesBrakDanychAndADismissalGivesNothing)
{
    Details app;
    // With each day refused, the sheet has a single row saying there is no data.
    app.http().when("channelId=tele5", ScriptedHttp::reply(404, "[]"));
    std::vector<std::optional<Value>> results;
    app.director().openPopup({ .moduleName = module::pickDay, .params = popups::pickDayParams({ .yPos = 45, .whatDay = 0 }), .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
    app.advance(1000);
    EXPECT_EQ(rowsOf(app).names, (std::vector<std::string> { "Brak danych" }));
    app.tap(160, 470); // "Brak danych" chooses nothing
    app.advance(1000);
    ASSERT_EQ(results.size(), 1u);
    // The callback did run, but with nullopt, so a caller has to tell "closed" from "chosen".
    EXPECT_FALSE(results.front());

    // The back key (the top popup's closeScene) closes it without a value, the sheet with it.
    boxWithThreeDays(app);
    // The rules just added are newer than the 404 at the top of the test and win over it, so the
    // box now has days to offer. The results vector is shared, so this closing must add the second
    // entry.
    app.director().openPopup({ .moduleName = module::pickDay, .params = popups::pickDayParams({ .yPos = 45, .whatDay = 0 }), .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
    app.advance(1000);
    app.director().firePopup(hook::closeScene);
    app.advance(1000);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.back());
    // The sheet lives outside the popup, so its removal is checked separately.
    EXPECT_EQ(app.director().customView(customId::nativeOptions), nullptr);
}

TEST(PickCategory, ListsTheCategoriesInOrderAndRebuildsTheScreen)
{
    Details app;
    // The "all" set has no entry in categories_list and so must not show up as a row.
    app.http().when("kalvoPadAppsSettings", ScriptedHttp::ok(R"({
        "categories_list": [ {"id":"filmy","name":"Filmy","isActive":true}, {"id":"gry","name":"Gry","isActive":true}, {"id":"muzyka","name":"Muzyka","isActive":true} ],
        "categories_sets": { "all": ["a","b","c"], "filmy": ["a"], "gry": ["b"], "muzyka": ["c"] },
        "apps": { "a": {"Id":"app.a","Name":"A"}, "b": {"Id":"app.b","Name":"B"}, "c": {"Id":"app.c","Name":"C"} } })"));
    app.http().when("/Applications/State/get", ScriptedHttp::ok(R"([{"id":"app.a"},{"id":"app.b"},{"id":"app.c"}])"));
    // Loads the categories and the installed apps into the store; the advance that follows lets
    // the answers arrive before the picker opens.
    app.api().getAppsData([](std::string_view) {});
    app.advance(100);
    std::vector<Value> built;
    // Replaces the real apps screen with an empty view that records its parameters, so the test
    // can see how often and with what the picker rebuilds it.
    app.director().registry().screens[module::appsList] = [&](AppContext& context, const Value& params) {
        built.push_back(params);
        return std::make_unique<View>(context);
    };
    std::vector<std::optional<Value>> results;
    // whatCategory decides the active row, whatScreen the screen that is rebuilt after a choice.
    app.director().openPopup({ .moduleName = module::pickCategory, .params = popups::pickCategoryParams({ .whatCategory = "gry", .whatScreen = module::appsList }), .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
    app.advance(1000);
    const SheetRows rows = rowsOf(app);
    EXPECT_EQ(rows.names, (std::vector<std::string> { "Filmy", "Gry", "Muzyka" }));
    EXPECT_EQ(rows.active, (std::vector<std::string> { "Gry" }));

    std::vector<engine::Text*> texts;
    Details::collect<engine::Text>(*app.director().customView(customId::nativeOptions), texts, [](engine::Text& t) { return t.text() == "Muzyka"; });
    app.tapOn(*texts.front());
    app.advance(1000);
    // The choice has two effects, both checked: the screen is built once with the new categoryId,
    // and the callback receives the same id.
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front(), (Value { { "categoryId", "muzyka" } }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(popups::pickedCategory(results.front()), "muzyka");
}

// A picker fading out (200 ms) closes itself when its fade ends, not a popup opened over it.
TEST(PickDay, ClosesItselfOnlyWhateverOpenedAboveIt)
{
    Details app;
    boxWithThreeDays(app);
    // A bare popup with no content of its own, so it can be told from the picker by its child
    // count.
    app.director().registry().popups["cover"] = [](AppContext& context, const Value&) { return std::make_unique<View>(context); };
    std::vector<std::optional<Value>> results;
    app.director().openPopup({ .moduleName = module::pickDay, .params = popups::pickDayParams({ .yPos = 45, .whatDay = 0 }), .callback = [&](const std::optional<Value>& r) { results.push_back(r); } });
    app.advance(1000);
    app.director().firePopup(hook::closeScene);
    // Opened while the picker is still fading, which puts it on top. If the picker closed the top
    // popup when its fade ended, the cover would go instead.
    app.director().openPopup({ .moduleName = "cover" });
    app.advance(180);
    // At 180 ms of the 200 ms fade both popups are still up; the next 40 ms take it to 220, past
    // the end.
    ASSERT_EQ(app.director().popupCount(), 2);
    app.advance(40);
    ASSERT_EQ(app.director().popupCount(), 1);
    EXPECT_EQ(app.director().topPopup()->numChildren(), 1u); // the cover: its backdrop alone
    // The picker still reports its own dismissal, once and without a value, although it was not on
    // top when it closed.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results.front());
}
