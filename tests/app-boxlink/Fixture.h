#pragma once

#include "app/libs/api/api.h"
#include "engine/testing/TestEngine.h"
#include "support/BoxLinkParts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>

namespace boxlink {

// A test engine, what start-up gives the Box link (the saved state, its save, the texts) and
// the Box link, with the active box 10.0.0.5. Local
// time is Warsaw's, so that the day arithmetic meets a real time zone.
struct BoxLinkTest : ::testing::Test {
    static constexpr const char* box = "10.0.0.5";

    BoxLinkTest()
    {
        engine::setTimeZone("Europe/Warsaw");
        context = std::make_unique<testsupport::BoxLinkParts>(t.engine());
        context->saveData.stbActive = box;
        api = std::make_unique<kalvo::Api>(context->services());
    }
    ~BoxLinkTest() override
    {
        api.reset();
        context.reset();
    }

    engine::ScriptedHttp& http() { return t.http(); }
    // Sets the wall clock to a local date and time.
    void setLocalTime(int year, int month, int day, int hour, int minute, int second = 0)
    {
        t.setWallTime(static_cast<double>(localMoment(year, month, day, hour, minute, second)));
    }
    static std::time_t localMoment(int year, int month, int day, int hour, int minute, int second = 0)
    {
        std::tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return engine::fromLocalTime(tm);
    }
    // The saved-state document as it stands in the documents directory (null before any save).
    nlohmann::json savedDocument()
    {
        std::ifstream in(t.engine().files().path("data.js", engine::BaseDir::documents));
        if (!in)
            return nullptr;
        return nlohmann::json::parse(in, nullptr, false);
    }
    std::vector<engine::Native::AlertInfo> alerts() { return t->native().alerts(); }

    engine::TestEngine t;
    std::unique_ptr<testsupport::BoxLinkParts> context;
    std::unique_ptr<kalvo::Api> api;
};

// Records what a command callback received.
struct CommandLog {
    struct Call {
        int status;
        std::string body;
        kalvo::Value extra;
    };
    std::vector<Call> calls;
    kalvo::Api::CommandCallback callback()
    {
        return [this](const engine::HttpReply& reply, const kalvo::Value& extra) { calls.push_back({ reply.status, reply.body, extra }); };
    }
};

}
