/*
 * Pins down the exact second at which the reminder and recording buttons change state, and which
 * entries of the box mark a programme as set. The tests hand a programme's times to statesAt(),
 * which opens its page, freezes the wall clock at T, releases the held lists and returns the two
 * sprite sequences, reminder first. In these sequences the suffix _0 means not possible, _1
 * possible and _2 already set.
 */
#include "Fixture.h"

#include "app/scenes/popups/audition.h"

using namespace kalvo;
using namespace details;
using engine::ScriptedHttp;

namespace {

constexpr int64_t T = Details::now;

// The programme page of a channel whose day holds the one programme, with the box's answer to
// the reminder and recording lists held back until the clock stands exactly at T.
std::pair<std::string, std::string> statesAt(int64_t start, int64_t end, const std::string& reminders = "[]", const std::string& recordings = "[]")
{
    Details app;
    const Value day = Value::array({ { { "startTime", start }, { "endTime", end }, { "name", "Pogoda" } } });
    app.http().when("/EPG/Programs/getRange", ScriptedHttp::ok(day.dump()));
    // Silence leaves the two list requests pending, so the button states can be settled later, at
    // a chosen time.
    app.http().when("/EPG/Reminders/getList", ScriptedHttp::silence());
    app.http().when("/EPG/Timers/getList", ScriptedHttp::silence());
    app.http().when("/xmltv/logo/", ScriptedHttp::reply(404, ""));
    popups::AuditionInfo info { .zap = "1", .id = "tvp1", .channelIndex = 1, .index = 1, .whatDay = 0, .channelName = "TVP 1", .whatScreen = popups::auditionScreen::audition };
    app.director().openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info) });
    app.advance(1000);
    // The 1000 ms advance has moved the clock on, so it is put back to T; otherwise cases one
    // second apart would be judged at the wrong time.
    app.t.setWallTime(double(T));
    for (const auto& [list, answer] : { std::pair { "/EPG/Reminders/getList", reminders }, std::pair { "/EPG/Timers/getList", recordings } }) {
        for (const auto* sent : app.http().sentTo(list)) {
            // Skips requests that are already answered or cancelled, so only pending ones get a
            // reply.
            if (!sent->answered && !sent->cancelled)
                app.http().answer(sent->id, ScriptedHttp::ok(answer));
        }
    }
    // Lets the answers be handled without moving the clock away from T.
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
    // The limit itself still counts as possible: 1000 s ahead gives remind_1 and 999 s gives
    // remind_0.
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
    // A programme ending exactly now can still be recorded; one that ended a second ago cannot.
    // The start stays 1800 s back, so only the end decides.
    for (const Case& c : { Case { -1, "rec_0" }, Case { 0, "rec_1" }, Case { 1, "rec_1" } }) {
        SCOPED_TRACE(c.endsIn);
        EXPECT_EQ(statesAt(T - 1800, T + c.endsIn).second, c.rec);
    }
}

TEST(MarkBoundary, AnEntryOfTheBoxMarksTheProgrammeOnlyWhenNameAndTimeBothMatch)
{
    // An hour ahead, well beyond the 1000 s limit, so an entry that does not match leaves both
    // buttons at _1 and not at _0.
    const int64_t start = T + 3600, end = T + 7200;
    struct Case {
        const char* name;
        int64_t at; // the entry's reminder end or recording start, in seconds
        bool set;
    };
    for (const Case& c : { Case { "Pogoda", start, true }, Case { "Inny", start, false }, Case { "Pogoda", start + 60, false } }) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << c.at - start);
        // The box counts in milliseconds, the programme in seconds: a start of 1768482000 is
        // matched by 1768482000000. A reminder's endTime is compared with the programme's start,
        // not with its end.
        const Value reminder = Value::array({ { { "id", 7 }, { "name", c.name }, { "endTime", c.at * 1000 } } });
        // A recording carries its name inside config, unlike a reminder, which has it at the top
        // level.
        const Value recording = Value::array({ { { "id", 8 }, { "startTime", c.at * 1000 }, { "config", { { "name", c.name } } } } });
        const auto [remind, rec] = statesAt(start, end, reminder.dump(), recording.dump());
        EXPECT_EQ(remind, c.set ? "remind_2" : "remind_1");
        EXPECT_EQ(rec, c.set ? "rec_2" : "rec_1");
    }
}
