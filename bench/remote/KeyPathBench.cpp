// The key path of the remote on the real loop and HTTP client: a finger lifted on the d-pad's
// "ok" key (the remote screen as the menu shows it, bottom bar and all) to the moment the
// sendKey request has arrived at a box on loopback (a raw socket server standing in for it,
// whose reply is written as soon as the request is read), 1000 presses. Beside it the floor:
// a bare request sent from the same loop to the same server, to its arrival and to its reply.
// Printed, not asserted.
#include "RawHttpServer.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"
#include "engine/core/Loop.h"
#include "engine/net/CurlHttp.h"
#include "engine/net/SystemUdp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int presses = 1000;

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Spread {
    double median, p99;
};

Spread printSpread(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    std::printf("%-58s n=%zu  median %7.1f us  p90 %7.1f us  p99 %7.1f us  max %7.1f us\n", what, samples.size(), at(0.5), at(0.9), at(0.99), samples.back());
    return { at(0.5), at(0.99) };
}

// The app's context on the real clock and HTTP client, with the remote screen shown.
struct RealRemote {
    explicit RealRemote(const std::string& box)
        : root(std::filesystem::temp_directory_path() / ("kalvo-remote-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(root / "documents");
        std::filesystem::create_directories(root / "tmp");
        engine::Engine::Parts parts;
        parts.clock = std::make_unique<engine::RealClock>();
        parts.files.resourceDir = KALVO_ASSETS;
        parts.files.documentsDir = root / "documents";
        parts.files.temporaryDir = root / "tmp";
        parts.device.platform = engine::PlatformKind::ios;
        parts.device.platformName = "iPhone OS";
        parts.device.model = "iPhone";
        parts.makeHttp = [this](engine::Scheduler&) {
            auto http = std::make_unique<engine::CurlHttp>();
            curl = http.get();
            return http;
        };
        parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::SystemUdp>(); };
        parts.network = std::make_unique<engine::FixedNetwork>();
        parts.sound = std::make_unique<engine::Sound>();
        engine = std::make_unique<engine::Engine>(std::move(parts));
        engine->console().toStdout = false;
        loop = std::make_unique<engine::Loop>(engine->scheduler(), curl);

        context = std::make_unique<kalvo::AppContext>(*engine);
        context->saveData.stbActive = box;
        context->saveData.instructionSeen.remote = true;
        context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*context));
        auto& display = engine->display();
        auto& screens = display.newGroup(engine->stage());
        auto& subMenus = display.newGroup(engine->stage());
        auto& director = *context->director;
        director.assignGroups({ .sceneGroup = &screens, .custom = kalvo::AssignGroups::Custom { .group = &subMenus, .customId = kalvo::customId::subMenu } });
        director.buildCustom({ .moduleName = kalvo::module::subMenuRemote, .customId = kalvo::customId::subMenu });
        director.changeScene({ .moduleName = kalvo::module::remote, .params = { { "scene", "multi" } } });
        runFor(std::chrono::milliseconds(200)); // started, the bar's first reads answered
    }
    ~RealRemote()
    {
        context->director->removeAll();
        context->api.reset();
        context.reset();
        loop.reset();
        engine.reset();
        std::filesystem::remove_all(root);
    }

    void runUntil(const std::function<bool()>& done)
    {
        while (!done())
            loop->runOnce();
    }
    void runFor(Clock::duration time)
    {
        const auto end = Clock::now() + time;
        runUntil([&] { return Clock::now() >= end; });
    }
    engine::Point okKey()
    {
        kalvo::View* pad = context->director->customView(kalvo::customId::remoteScenes);
        for (auto& child : pad->children()) {
            if (child->name == "ok") {
                const engine::Bounds b = child->contentBounds();
                return { (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2 };
            }
        }
        return {};
    }

    std::filesystem::path root;
    engine::CurlHttp* curl = nullptr;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::Loop> loop;
    std::unique_ptr<kalvo::AppContext> context;
};

void keyPath()
{
    RawHttpServer server;
    const std::string url = server.url("/");
    const std::string box = url.substr(7, url.size() - 8); // "127.0.0.1:PORT"
    RealRemote remote(box);
    const engine::Point ok = remote.okKey();

    std::vector<double> tapToArrival, bareToArrival, bareRoundTrip, releaseCall;
    for (int i = 0; i < presses; ++i) {
        // A finger down on ok, the key grown, then lifted: the release is what sends.
        remote.engine->touch(engine::TouchPhase::began, ok.x, ok.y);
        remote.runFor(std::chrono::microseconds(500));
        const auto before = server.lastWrite();
        const auto liftedAt = Clock::now();
        remote.engine->touch(engine::TouchPhase::ended, ok.x, ok.y);
        releaseCall.push_back(microseconds(Clock::now() - liftedAt));
        remote.runUntil([&] { return server.lastWrite() != before && remote.curl->inFlight() == 0; });
        tapToArrival.push_back(microseconds(server.lastWrite() - liftedAt));

        // The floor: the same request, sent bare from the same loop.
        bool answered = false;
        Clock::time_point answeredAt;
        const auto sentAt = Clock::now();
        remote.curl->send({ .method = engine::HttpMethod::post, .url = server.url("/RemoteControl/KeyHandling/sendKey?key=ok"), .headers = { { "Content-Type", kalvo::Api::contentType } } },
            [&](const engine::HttpReply&) {
                answeredAt = Clock::now();
                answered = true;
            });
        remote.runUntil([&] { return answered; });
        bareToArrival.push_back(microseconds(server.lastWrite() - sentAt));
        bareRoundTrip.push_back(microseconds(answeredAt - sentAt));
    }
    const Spread app = printSpread("tap released on ok -> request arrived at the box", tapToArrival);
    printSpread("  of which the release itself (touch ended -> returned)", releaseCall);
    const Spread floor = printSpread("floor: bare request sent from the loop -> arrived", bareToArrival);
    const Spread roundTrip = printSpread("floor: bare request sent from the loop -> reply", bareRoundTrip);
    std::printf("the app adds, over the bare request's arrival: median %+.1f us, p99 %+.1f us (target at most 300 / 1000 us)\n", app.median - floor.median, app.p99 - floor.p99);
    std::printf("against the bare round trip: median %+.1f us, p99 %+.1f us\n", app.median - roundTrip.median, app.p99 - roundTrip.p99);
    std::printf("(%zu connections to the box)\n", server.connectionCount());
}

}

int main()
{
    keyPath();
    return 0;
}
