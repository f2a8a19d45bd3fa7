/*
 * Runs the guide screens of a whole app against scripted HTTP replies, with time moving only when
 * a helper or test advances it. A test usually fills the channel list through channels(), writes
 * programmes into store(), opens a screen, then reads the display tree with scroll(), all() and
 * findText(), or the HTTP log with keysSent() and programmeRequests(). Everything goes through the
 * one `app` member, so scripted replies, stored days and the log carry over from step to step
 * within a test.
 */
#pragma once

// The guide screens on the virtual clock: the app with its Box link, in Warsaw's time zone, a
// channel list and programme days put straight into the store, and readers of what the screen
// shows.

#include "app/libs/api/api.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/modules.h"
#include "support/DisplayTree.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace guidetest {

using kalvo::Value;

struct GuideTest : ::testing::Test {
    static constexpr const char* box = "10.0.0.5";

    // The comma expression sets the time zone before `app` is built, so nothing in the app, nor
    // at() below, works with the machine's own zone.
    explicit GuideTest(engine::DeviceInfo device = kalvo::testing::iPhone())
        : app((engine::setTimeZone("Europe/Warsaw"), std::move(device)))
    {
        setLocalTime(14, 20);
        app.context->saveData.stbActive = box;
        app.context->saveData.instructionSeen.epg = true;
        app.context->saveData.instructionSeen.grid = true;
        app.context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*app.context));
        // Today's EPG download window starts at the previous hour.
        api().helper().updateEpgDownloadTimeStamp(engine::localTime(at(13, 0)));
        for (int day = 0; day <= 2; ++day)
            api().returnChannelsData()[day];
    }

    kalvo::Api& api() { return *app.context->api; }
    kalvo::ProgrammeStore& store() { return api().returnChannelsData(); }

    // 15 January 2026, local time; `day` days on.
    static std::time_t at(int hour, int minute, int day = 0)
    {
        // tm counts years from 1900 and months from 0. Hour 24 is allowed and means midnight of
        // the next day, which rows show as "00:00"; the negative tm_isdst leaves summer time to
        // the zone's rules.
        std::tm tm {};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 0;
        tm.tm_mday = 15 + day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return engine::fromLocalTime(tm);
    }
    void setLocalTime(int hour, int minute) { app.t.setWallTime(double(at(hour, minute))); }

    // Channels "k1", "k2", ... numbered 1, 2, ... (or as given) through the box's reply.
    void channels(int count)
    {
        Value list = Value::array();
        for (int i = 1; i <= count; ++i)
            list.push_back({ { "id", "k" + std::to_string(i) }, { "zap", i }, { "name", "Kanał " + std::to_string(i) } });
        channels(list);
    }
    void channels(const Value& list)
    {
        // The reply has to be scripted before the request goes out; the advance afterwards lets it
        // arrive.
        app.http().when("/Live/Channels/getList", engine::ScriptedHttp::ok(list.dump()));
        api().getChannelsList({});
        app.advance(1);
    }

    // Pass std::nullopt for a programme without a name, which the channel list shows as "xxx";
    // leaving the argument out names it "Program".
    static kalvo::Programme programme(std::time_t start, std::time_t end, std::optional<std::string> name = "Program")
    {
        kalvo::Programme p;
        p.startTime = start;
        p.endTime = end;
        p.name = std::move(name);
        return p;
    }

    // The box's reply for a day.
    static std::string reply(const kalvo::ProgrammeList& day)
    {
        // Starting from an array makes an empty day "[]"; a default Value would dump as "null".
        Value list = Value::array();
        for (const kalvo::Programme& p : day)
            list.push_back({ { "startTime", p.startTime }, { "endTime", p.endTime }, { "name", p.name.value_or("") } });
        return list.dump();
    }

    void open(const char* screen, std::optional<int> day = std::nullopt)
    {
        Value params = Value::object();
        if (day)
            params["whatDay"] = *day;
        app.director().changeScene({ .moduleName = screen, .params = params });
        app.advance(1);
    }

    kalvo::View& scene() { return *app.director().currentScene(); }
    kalvo::ScrollView& scroll()
    {
        // Looks only at the scene's direct children and takes the first scroll view. Call it again
        // after opening another screen, as the reference belongs to the old scene.
        for (auto& child : scene().children()) {
            if (auto* view = dynamic_cast<kalvo::ScrollView*>(child.get()))
                return *view;
        }
        throw std::runtime_error("no scroll view");
    }

    // Every object of a kind under `group` that shows (or all of them).
    template<class T>
    std::vector<const T*> all(const engine::Group& group, bool shownOnly = true)
    {
        std::vector<const T*> out;
        if (shownOnly && !group.isVisible)
            return out;
        // Returning false skips the object's children too, so a visible text inside a hidden row
        // is not counted.
        kalvo::testing::walkTree(group, [&](const engine::DisplayObject& object) {
            if (shownOnly && !object.isVisible)
                return false;
            if (auto* typed = dynamic_cast<const T*>(&object))
                out.push_back(typed);
            return true;
        });
        return out;
    }
    std::vector<std::string> shownTexts(const engine::Group& group)
    {
        std::vector<std::string> out;
        for (const engine::Text* text : all<engine::Text>(group))
            out.push_back(text->text());
        return out;
    }
    // Matches the whole text, so a cut title must be given as shown, dots included.
    const engine::Text* findText(const engine::Group& group, const std::string& content)
    {
        for (const engine::Text* text : all<engine::Text>(group)) {
            if (text->text() == content)
                return text;
        }
        return nullptr;
    }

    // The digits sent to the box as keys, in order.
    std::string keysSent()
    {
        std::string keys;
        for (const auto& sent : app.http().sent()) {
            const auto at = sent.request.url.find("sendKey?key=");
            // "sendKey?key=" is 12 characters long, and the rest of the URL is the key: requests
            // for 1, 0 and 4 give "104".
            if (at != std::string::npos)
                keys += sent.request.url.substr(at + 12);
        }
        return keys;
    }
    size_t programmeRequests(const std::string& channelId)
    {
        // The closing "&" keeps "k1" from also counting requests for "k10".
        return app.http().sentTo("getRange?channelId=" + channelId + "&").size();
    }

    kalvo::testing::TestApp app;
};

}

namespace guidetest {

// Stands in for a popup: records the parameters it was opened with.
struct RecordedPopups {
    std::vector<std::pair<std::string, Value>> opened;

    void install(kalvo::Director& director, const char* module)
    {
        // The factory keeps `this`, so the recorder must stay alive and in place while the module
        // can still be opened.
        director.registry().popups[module] = [this, name = std::string(module)](kalvo::AppContext& context, const Value& params) {
            opened.emplace_back(name, params);
            auto view = std::make_unique<kalvo::View>(context);
            view->on(kalvo::hook::closeScene, [&context] { context.director->closePopup(); });
            return view;
        };
    }
};

}
