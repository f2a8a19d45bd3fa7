// Figures of the Box link:
//  1. the programme queue against kalvo-box-sim on loopback: 500 channel-days (100 channels,
//     days 0 to 4) through getChannelData, in requests per second, beside the same requests
//     chained directly on the HTTP client (each sent by the previous one's reply), whose
//     difference is the queue's own cost per request (queueing, parsing and storing included);
//  2. parsing and storing one channel-day reply of 50 programmes (Google Benchmark), also with
//     one byte in it that is not UTF-8.

#include "RealBoxLink.h"
#include "app/libs/api/replies.h"
#include "engine/testing/TestEngine.h"
#include "support/BoxLinkParts.h"
#include "support/BoxSimProcess.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

namespace {

using SteadyClock = std::chrono::steady_clock;

void programmeQueueOnLoopback()
{
    constexpr int channelCount = 100;
    constexpr int dayCount = 5;
    // One box on a free loopback port; no request log, which would cost time on every request.
    testsupport::BoxSimProcess emulator(
        testsupport::loopbackArguments(1, { "--channels", std::to_string(channelCount), "--days-back", "0", "--days-ahead", "6" }),
        testsupport::BoxSimProcess::RequestLog::none);
    if (!emulator.ready()) {
        std::printf("programme queue: kalvo-box-sim did not start\n%s\n", emulator.startupOutput().c_str());
        return;
    }
    const std::string box = emulator.boxes().front();
    boxlink::RealBoxLink link;
    auto& api = link.api();
    api.setStbId(box);

    bool daysDone = false;
    api.getAvailableDays([&](bool) { daysDone = true; });
    std::string listOutcome;
    api.getChannelsList([&](std::string_view outcome) { listOutcome = outcome; });
    link.runUntil([&] { return daysDone && !listOutcome.empty(); });
    const auto channels = api.returnChannelsList();
    if (listOutcome != "success" || channels.size() < channelCount || api.returnAvailableDays().size() < dayCount) {
        std::printf("programme queue: the emulator's days or channels did not come\n");
        return;
    }
    const int requests = channelCount * dayCount;

    for (int round = 0; round < 3; ++round) {
        // Through the Api: all 500 queued at once, answered one after another.
        int answers = 0, withData = 0;
        const auto queueStart = SteadyClock::now();
        for (int day = 0; day < dayCount; ++day) {
            for (int i = 0; i < channelCount; ++i) {
                api.getChannelData(
                    [&](std::string_view outcome, int) {
                        ++answers;
                        withData += outcome == "data recieved";
                    },
                    day, channels[i].id);
            }
        }
        link.runUntil([&] { return answers == requests; }, 60000);
        const double queueSeconds = std::chrono::duration<double>(SteadyClock::now() - queueStart).count();

        // The same requests chained directly on the client, bodies dropped unread.
        std::vector<engine::HttpRequest> chain;
        for (int day = 0; day < dayCount; ++day) {
            const auto window = api.helper().dayWindow(day);
            for (int i = 0; i < channelCount; ++i) {
                chain.push_back({ .url = "http://" + box + "/EPG/Programs/getRange?channelId=" + engine::percentEncode(channels[i].id)
                        + "&startTime=" + std::to_string(window.start) + "&endTime=" + std::to_string(window.end),
                    .headers = { { "Content-Type", kalvo::Api::contentType } } });
            }
        }
        size_t next = 0, done = 0;
        std::function<void()> sendNext = [&] {
            link.http().send(chain[next++], [&](const engine::HttpReply&) {
                ++done;
                if (next < chain.size())
                    sendNext();
            });
        };
        const auto directStart = SteadyClock::now();
        sendNext();
        link.runUntil([&] { return done == chain.size(); }, 60000);
        const double directSeconds = std::chrono::duration<double>(SteadyClock::now() - directStart).count();

        std::printf("programme queue, %d channel-days on loopback (round %d): %7.0f requests/s, %6.1f us/request (%d with data); "
                    "direct chain %7.0f requests/s, %6.1f us/request; queue's own cost %5.1f us/request\n",
            requests, round + 1, requests / queueSeconds, queueSeconds * 1e6 / requests, withData, requests / directSeconds, directSeconds * 1e6 / requests,
            (queueSeconds - directSeconds) * 1e6 / requests);
    }
}

// A channel-day of 50 programmes as the box writes them (members the app ignores included).
std::string channelDay()
{
    nlohmann::json list = nlohmann::json::array();
    const int64_t start = 1768431600;
    for (int i = 0; i < 50; ++i) {
        list.push_back({ { "id", 202081000 + i }, { "channelId", "Film+1" }, { "startTime", start + i * 1728 }, { "endTime", start + (i + 1) * 1728 },
            { "name", "Dom marzeń, odcinek " + std::to_string(i) }, { "subcategory", "Rozrywka" }, { "episodeNum", "3." + std::to_string(i) },
            { "description", "Piotr gotuje potrawy kuchni regionalnej na Podlasiu, a Kasia szuka domu nad Bałtykiem dla rodziny z trojgiem dzieci." } });
    }
    return list.dump();
}

void BM_ParseChannelDay(benchmark::State& state)
{
    const std::string body = channelDay();
    for (auto _ : state) {
        auto list = kalvo::replies::programmes(body);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseChannelDay);

// The same day with one byte that is not UTF-8: the body is repaired into a copy first.
void BM_ParseChannelDayWithABadByte(benchmark::State& state)
{
    std::string body = channelDay();
    body[body.find("Dom marze") + 3] = '\xff';
    for (auto _ : state) {
        auto list = kalvo::replies::programmes(body);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseChannelDayWithABadByte);

// The whole reply handler: the scripted reply reaches the queue, is parsed and replaces the
// channel's list in the day's bucket.
void BM_ParseAndStoreChannelDay(benchmark::State& state)
{
    engine::TestEngine t;
    t->console().keepLines = false;
    testsupport::BoxLinkParts parts(t.engine());
    kalvo::Api api(parts.services());
    api.appDataReset();
    t.http().when("/EPG/Programs/getRange", engine::ScriptedHttp::ok(channelDay()));
    int answers = 0;
    for (auto _ : state) {
        api.getChannelData([&](std::string_view, int) { ++answers; }, 0, "Film+1");
        t.advance(0);
        t.http().clearLog();
    }
    if (answers != state.iterations())
        state.SkipWithError("replies went missing");
}
BENCHMARK(BM_ParseAndStoreChannelDay);

}

int main(int argc, char** argv)
{
    programmeQueueOnLoopback();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
