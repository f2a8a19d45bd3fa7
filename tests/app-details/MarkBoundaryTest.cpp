#include "Fixture.h"

#include "app/scenes/popups/audition.h"

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

constexpr int64_t T = Details::now;

// The programme page of a channel whose day holds the one programme, with the box's answer to
// the reminder and recording lists held back until the clock stands exactly at T.
std::pair<std::string, std::string> statesAt(int64_t start, int64_t end)
{
    Details app;
    const Value day = Value::array({ { { "startTime", start }, { "endTime", end }, { "name", "Pogoda" } } });
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day.dump()));
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::silence());
    app.http().when("/EPG/Timers/getList", ScriptedHttp::silence());
    app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
    popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::audition };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    app.advance(1000);
    app.t.setWallTime(double(T));
    for (const char* list : { "/EPG/Reminders/getList", "/EPG/Timers/getList" }) {
        for (const auto* sent : app.http().sentTo(list)) {
            if (!sent->answered && !sent->cancelled)
                app.http().answer(sent->id, ScriptedHttp::ok("[]"));
        }
    }
    app.advance(0);
    auto sequence = [&](const char* kind) {
        engine::Sprite* sprite = app.button(kind);
        return sprite ? sprite->sequence() : std::string("none");
    };
    return { sequence("remind"), sequence("rec") };
}

}

TEST(MarkBoundary, AReminderIsPossibleUntil1000SecondsBeforeTheStart)
{
    struct Case {
        int64_t startsIn; // seconds after now
        const char* remind;
    };
    for (const Case& c : { Case { 999, "remind_0" }, Case { 1000, "remind_1" }, Case { 1001, "remind_1" } }) {
        SCOPED_TRACE(c.startsIn);
        EXPECT_EQ(statesAt(T + c.startsIn, T + c.startsIn + 600).first, c.remind);
    }
}

TEST(MarkBoundary, ARecordingIsPossibleUntilTheEndHasPassed)
{
    struct Case {
        int64_t endsIn; // seconds after now
        const char* rec;
    };
    for (const Case& c : { Case { -1, "rec_0" }, Case { 0, "rec_1" }, Case { 1, "rec_1" } }) {
        SCOPED_TRACE(c.endsIn);
        EXPECT_EQ(statesAt(T - 1800, T + c.endsIn).second, c.rec);
    }
}
