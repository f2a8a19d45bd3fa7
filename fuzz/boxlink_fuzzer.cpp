// Feeds one arbitrary body to every reply handler of the Box link: first to the readers of
// each reply kind directly, then as the answer to every request of the Api over the scripted
// transport, so that what the handlers do with what they read (the channel list and its
// prefetch, the programme store, the day probes, the apps merge, the promo rules, the probe)
// runs too. Whatever the bytes: no crash, no sanitizer report, no exception.

#include "app/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/api/replies.h"
#include "app/libs/client.h"
#include "app/libs/core/fileNames.h"
#include "engine/testing/TestEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using engine::ScriptedHttp;

// The saved state is written (and synced) at every promo showing; in memory that costs nothing.
bool keepFilesInMemory()
{
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    return true;
}

// One engine, context and Api for the whole run: building them per input would cost more than
// the handlers themselves.
struct Harness {
    bool inMemory = keepFilesInMemory();

    Harness()
    {
        engine::setTimeZone("Europe/Warsaw");
        t.engine().console().keepLines = false;
        context = std::make_unique<kalvo::AppContext>(t.engine());
        context->saveData.stbActive = "10.0.0.5";
        api = std::make_unique<kalvo::Api>(*context);
    }

    void run(std::string_view body, int status)
    {
        auto& http = t.http();
        http.clearRules();
        http.clearLog();
        http.when("/", ScriptedHttp::reply(status, std::string(body)));
        context->saveData.ads.clear();
        api->appDataReset();

        kalvo::Api& link = *api;
        link.getStbStatus([](std::optional<bool>) {});
        link.isBoxInRange([](bool) {}, std::string("10.0.0.6"));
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
        link.getAppsData([&link](std::string_view) {
            (void)link.returnActiveApps("all");
            for (const auto& category : link.returnAppsData().categoriesList)
                (void)link.returnActiveApps(category.id);
        });
        // Twice, so that the second start meets the entry that the first one saved.
        link.getPromo([](const std::optional<kalvo::PromoRecord>&) {});
        link.getPromo([](const std::optional<kalvo::PromoRecord>&) {});
        link.getAvailableDays([&link](bool) { (void)link.returnDayLable(0); });
        link.client().findBoxes({ .callback = [](const kalvo::ScanReport&) {}, .time = 300 });
        t.udp().deliver({ std::string(body), "10.0.0.9", 1900 });
        // Every answer comes at once; the day probes and the queue take one turn each.
        for (int turn = 0; turn < 40; ++turn)
            t.advance(1);
        t.advance(300);
        link.cancelScan();
    }

    engine::TestEngine t;
    std::unique_ptr<kalvo::AppContext> context;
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
