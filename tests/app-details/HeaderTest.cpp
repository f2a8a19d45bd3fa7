// The details popup's header: its channel row switches the box to the channel.
#include "Fixture.h"

#include "app/scenes/popups/audition.h"

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

TEST(DetailsHeader, TheChannelRowDimsWhileTouchedAndSwitchesTheBoxOnRelease)
{
    Details app;
    // One broad rule answers the programme, reminder and timer requests alike with an empty list.
    app.http().when("/EPG/", ScriptedHttp::ok("[]"));
    app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
    app.http().when("/sendKey", ScriptedHttp::ok(R"({"status":"OK"})"));
    const popups::AuditionInfo info { .zap = "12", .id = "tvp1", .channelIndex = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::channel };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    app.advance(1000);
    std::vector<engine::Text*> name;
    Details::collect<engine::Text>(app.t->stage(), name, [](engine::Text& text) { return text.text() == "TVP 1 (12)"; });
    ASSERT_EQ(name.size(), 1u);
    // The dimming applies to the whole row, so alpha is read from the text's parent group and not
    // from the text.
    engine::Group& row = *name[0]->parent();
    const engine::Bounds at = name[0]->contentBounds();
    // Touches 5 units inside the left edge of the name at mid height. The bounds were taken after
    // the 1000 ms advance, when the popup had stopped sliding.
    app.t.down(at.xMin + 5, (at.yMin + at.yMax) / 2);
    EXPECT_EQ(row.alpha, 0.5);
    app.t.up(at.xMin + 5, (at.yMin + at.yMax) / 2);
    EXPECT_EQ(row.alpha, 1);
    app.advance(1000);
    // Joins the key values in the order sent, so "1" followed by "2" reads "12". A missing,
    // repeated or swapped digit would change the string.
    std::string keys;
    for (const auto* sent : app.http().sentTo("/sendKey?key="))
        keys += sent->request.url.substr(sent->request.url.find("key=") + 4);
    EXPECT_EQ(keys, "12");
    const auto& events = app.t->analytics().events;
    EXPECT_NE(std::find(events.begin(), events.end(), "Action: Channel_Screen_Zap"), events.end());
}
