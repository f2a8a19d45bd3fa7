// Feeds one arbitrary body to every reply handler of the Box link: first to the readers of
// each reply kind directly, then as the answer to every request of the Api over the scripted
// transport, so that what the handlers do with what they read (the channel list and its
// prefetch, the programme store, the day probes, the apps merge, the promo rules, the probe,
// the search's known boxes) runs too. Whatever the bytes: no crash, no sanitizer report, no
// exception.

#include "app/libs/api/api.h"
#include "app/libs/api/client.h"
#include "app/libs/api/fileNames.h"
#include "app/libs/api/replies.h"
#include "engine/testing/TestEngine.h"
#include "tests/support/BoxLinkParts.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using engine::ScriptedHttp;

// The apps merge needs a document and the box's app list at once, which one body never is: the
// body as the document meets a box list that reports every other app of it, and the body as
// the box list meets this document.
constexpr std::string_view fixedAppsDocument = R"({"categories_list":[{"id":"tv","name":"TV","isActive":true},)"
                                               R"({"id":"old","name":"Stare","isActive":false},{"id":"gry","name":"Gry"}],)"
                                               R"("categories_sets":{"all":["a","b","c","d"],"tv":["a","b"],"old":["b"],"gry":["c","d","x"]},)"
                                               R"("apps":{"a":{"Id":"A"},"b":{"Id":"B","isActive":false},"c":{"Id":"C","isActive":true},"d":{"Id":"D"}}})";

std::string boxListFor(std::string_view document)
{
    nlohmann::json list = nlohmann::json::array();
    if (auto data = kalvo::replies::appsDocument(document)) {
        bool report = true;
        for (const auto& [key, app] : data->apps) {
            if (report)
                list.push_back({ { "id", app.Id } });
            report = !report;
        }
    }
    return list.dump();
}

// The saved state is written (and synced) at every promo showing; in memory that costs nothing.
bool keepFilesInMemory()
{
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    return true;
}

// One engine, saved state and Api for the whole run: building them per input would cost more than
// the handlers themselves.
struct Harness {
    bool inMemory = keepFilesInMemory();

    Harness()
    {
        engine::setTimeZone("Europe/Warsaw");
        t.engine().console().keepLines = false;
        context = std::make_unique<testsupport::BoxLinkParts>(t.engine());
        context->saveData.stbActive = "10.0.0.5";
        api = std::make_unique<kalvo::Api>(context->services());
    }

    void run(std::string_view body, int status)
    {
        auto& http = t.http();
        http.clearRules();
        http.clearLog();
        http.when("/", ScriptedHttp::reply(status, std::string(body)));
        http.when("/Applications/State/get", ScriptedHttp::reply(status, boxListFor(body)));
        context->saveData.ads.clear();
        context->saveData.stbList.clear();
        api->appDataReset();

        kalvo::Api& link = *api;
        link.getStbStatus([](std::optional<bool>) {});
        link.isLastActiveBoxInRange([](const kalvo::ActiveBoxProbe&) {});
        link.volumeRequest("get", [](const engine::HttpReply& reply, const kalvo::Value&) { (void)kalvo::replies::volume(reply.body); });
        link.reminderGet([](const engine::HttpReply& reply, const kalvo::Value&) { (void)kalvo::replies::reminders(reply.body); }, "tvp1");
        link.recGet([](const engine::HttpReply& reply, const kalvo::Value&) { (void)kalvo::replies::timers(reply.body); }, "tvp1");
        link.getChannelsList([&link](std::string_view outcome) {
            if (outcome != kalvo::outcome::success)
                return;
            link.getChannelData({}, 0);
            const auto& channels = link.returnChannelsList();
            link.getChannelData([&link, id = channels.front().id](std::string_view, int day) { (void)link.getAuditionIndex(day, id); }, 1, channels.front().id);
            (void)link.channelLogoAddress(channels.back().id);
            (void)kalvo::Api::channelLogoFile(channels.back().id);
        });
        auto readApps = [&link](std::string_view) {
            (void)link.returnActiveApps("all");
            for (const auto& category : link.returnAppsData().categoriesList)
                (void)link.returnActiveApps(category.id);
        };
        link.getAppsData(readApps);
        // Twice, so that the second start meets the entry that the first one saved.
        link.getPromo([](const std::optional<kalvo::PromoRecord>&) {});
        link.getPromo([](const std::optional<kalvo::PromoRecord>&) {});
        link.getAvailableDays([&link](bool) { (void)link.returnDayLable(0); });
        // The search's answers join the known boxes as the options popup's do; its end report
        // only counts them, so the search is cancelled before it.
        link.scanForBox([](const kalvo::ScanReport&) {});
        t.udp().deliver({ std::string(body), "10.0.0.9", 1900 });
        // Every answer comes at once; the day probes and the queue take one turn each.
        for (int turn = 0; turn < 40; ++turn)
            t.advance(1);
        t.advance(300);
        link.cancelScan();

        http.clearRules();
        http.when("/", ScriptedHttp::reply(status, std::string(fixedAppsDocument)));
        http.when("/Applications/State/get", ScriptedHttp::reply(status, std::string(body)));
        link.getAppsData(readApps);
        t.advance(1);
    }

    engine::TestEngine t;
    std::unique_ptr<testsupport::BoxLinkParts> context;
    std::unique_ptr<kalvo::Api> api;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    (void)kalvo::replies::stbStatus(body);
    (void)kalvo::replies::probeAnswers(body);
    (void)kalvo::replies::volume(body);
    (void)kalvo::replies::reminders(body);
    (void)kalvo::replies::timers(body);
    (void)kalvo::replies::channels(body);
    (void)kalvo::replies::programmes(body);
    (void)kalvo::replies::appsDocument(body);
    (void)kalvo::replies::boxApps(body);
    (void)kalvo::replies::promoDocument(body);
    (void)kalvo::Client::parseAnswer(body);
    (void)kalvo::safeFileName(body);

    static Harness harness;
    // The status is not looked at by most handlers, but the day probes count only a 200.
    harness.run(body, size % 2 == 0 ? 200 : 500);
    return 0;
}
