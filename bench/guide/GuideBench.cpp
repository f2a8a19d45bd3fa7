// Frame times of the programme guide's screens on a large line-up, drawn by the software
// renderer headless at 640 x 960: kalvo-box-sim on loopback serves 500 channels and 13 days;
// every channel-day is downloaded into the programme store, the logos into the picture cache;
// then the timeline is flung vertically and horizontally, the channel list and the grid
// vertically. A frame is everything one display frame runs (timers, transitions, the screens'
// building) plus drawing it. Prints the median and the 99th percentile of each, and the
// resident memory with the whole store loaded.
//     guide_bench [SCREENSHOT-FOLDER] [--frames FILE]
#include "RealBoxLink.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/modules.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "support/BoxSimProcess.h"
#include "support/TestApp.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using kalvo::Value;
// Both what the emulator is started with and the least number of channels that download() accepts.
constexpr int channelCount = 500;
// A lower bound: fling() checks it only between rounds, so a drag begun at 899 frames ends with
// 904.
constexpr int framesPerCase = 900;

// The second field of statm counts resident pages; the first is read only to get past it. With
// pages of 4096 bytes, 25600 resident pages give 100 MB.
double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// With --frames FILE: every frame time, one "CASE<TAB>MS" line each (what scripts/bench --plot draws).
std::ofstream frameDump;

void printSpread(const char* what, std::vector<double> ms)
{
    // Written before the sort, so the file keeps the frames in the order they were drawn. Without
    // --frames the stream was never opened and these writes do nothing.
    for (double frame : ms)
        frameDump << what << '\t' << frame << '\n';
    std::sort(ms.begin(), ms.end());
    // Takes the sample at index q times the count, without interpolating, and caps it at the last
    // one. Of 900 sorted frames the median is index 450 and the p99 index 891. There must be at
    // least one sample.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * double(ms.size())))]; };
    std::printf("%-44s frames=%zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, ms.size(), at(0.5), at(0.99), ms.back());
}

// Carries the results out of download(), whose emulator and link end with the call; main() then
// moves the store into the app's own Api.
struct Downloaded {
    std::vector<kalvo::Channel> channels;
    kalvo::ProgrammeStore store;
    int days = 0;
};

// Every channel-day of the emulator through the Box link, and every logo into `logoDir`.
bool download(Downloaded& out, const std::filesystem::path& logoDir)
{
    // Six days back, today and six days ahead make the 13 days required below.
    testsupport::BoxSimProcess emulator(
        testsupport::loopbackArguments(1, { "--channels", std::to_string(channelCount), "--days-back", "6", "--days-ahead", "6" }),
        testsupport::BoxSimProcess::RequestLog::none);
    if (!emulator.ready()) {
        std::printf("kalvo-box-sim did not start\n%s\n", emulator.startupOutput().c_str());
        return false;
    }
    boxlink::RealBoxLink link(emulator.content());
    auto& api = link.api();
    api.setStbId(emulator.boxes().front());
    // The whole store is the worst case measured here; the app's own budget would trim it.
    api.setProgrammeBudget(SIZE_MAX);
    // The calls answer through callbacks that run while the link is being run, so each step waits
    // for its flag before the next starts. The outcomes themselves are not examined: the check
    // below looks at what has arrived.
    bool daysDone = false;
    api.getAvailableDays([&](bool) { daysDone = true; });
    link.runUntil([&] { return daysDone; }, 30000);
    std::string listOutcome;
    api.getChannelsList([&](std::string_view outcome) { listOutcome = outcome; });
    link.runUntil([&] { return !listOutcome.empty(); }, 30000);
    out.channels = api.returnChannelsList();
    out.days = static_cast<int>(api.returnAvailableDays().size());
    if (out.channels.size() < channelCount || out.days < 13) {
        std::printf("the emulator's days (%d) or channels (%zu) did not come\n", out.days, out.channels.size());
        return false;
    }
    int answers = 0;
    // With 13 days and 500 channels this is 6500 answers. Each callback counts as one, whatever
    // outcome it carries.
    const int wanted = out.days * channelCount;
    const auto start = SteadyClock::now();
    for (const auto& day : api.returnAvailableDays()) {
        for (const auto& channel : out.channels)
            api.getChannelData([&](std::string_view, int) { ++answers; }, day.whatDay, channel.id);
    }
    link.runUntil([&] { return answers >= wanted; }, 300000);
    std::printf("store: %d channel-days in %.1f s\n", answers, std::chrono::duration<double>(SteadyClock::now() - start).count());

    // Replies are counted whatever their status, and the count has no part in the result: only the
    // channel-days decide whether download() succeeds.
    int logos = 0;
    for (const auto& channel : out.channels) {
        engine::HttpRequest request;
        request.url = api.channelLogoAddress(channel.id);
        request.downloadTo = logoDir / kalvo::Api::channelLogoFile(channel.id);
        link.http().send(std::move(request), [&](const engine::HttpReply&) { ++logos; });
    }
    link.runUntil([&] { return logos >= channelCount; }, 60000);
    // Moved out now because api is reached through link, which is destroyed on return.
    out.store = std::move(api.returnChannelsData());
    return answers >= wanted;
}

// Drives the app and draws it into an off-screen surface. A case is open(), which brings up a
// scene and lets it settle, followed by fling(), which collects the time of each frame().
class Bench {
public:
    Bench()
        : app(kalvo::testing::TestAppOptions { .realFonts = true })
        , screen(engine::Screen::headless(640, 960))
        , renderer(screen->renderer(), *app.t.fonts())
    {
        // Maps the display's content size onto the 640 x 960 pixels of the headless screen.
        renderer.viewport = { app.t->display().contentWidth(), app.t->display().contentHeight(), 640, 960 };
        renderer.background = { 1, 1, 1, 1 };
    }

    // One display frame: the app's work and drawing, in ms.
    double frame()
    {
        const auto start = SteadyClock::now();
        // The app is given one fixed period however long the frame really took, so the cost
        // measured on the steady clock does not change how far a fling gets per frame.
        app.advance(engine::Scheduler::framePeriodMs);
        screen->beginFrame();
        renderer.drawIfChanged(app.t->stage(), &app.t->native(), app.t.clock().nowMs());
        screen->present();
        return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    }

    // Finds the first scroll view among the scene's direct children; one nested deeper is not
    // found. The reference belongs to the current scene, so it has to be fetched again after
    // open().
    kalvo::ScrollView& scroll()
    {
        for (auto& child : app.director().currentScene()->children()) {
            if (auto* view = dynamic_cast<kalvo::ScrollView*>(child.get()))
                return *view;
        }
        throw std::runtime_error("no scroll view");
    }

    // Flings along one axis, back when near an end, timing every frame; a screenshot mid-way.
    std::vector<double> fling(bool vertical, const std::string& shot = {})
    {
        std::vector<double> times;
        bool forward = true;
        kalvo::ScrollView& view = scroll();
        while (static_cast<int>(times.size()) < framesPerCase) {
            // A new drag starts only when the last one has run out, both its coasting and any
            // tween that moves the view.
            const bool atRest = !view.isCoasting() && !view.tween.isActive();
            if (atRest) {
                const double position = vertical ? view.y : view.x;
                const double lowest = vertical ? view.minY() : view.minX();
                const double highest = vertical ? view.top : view.left;
                const double reach = vertical ? 3000 : 600;
                // Forward moves the content towards its lowest position. With limits of -20000 and
                // 0 and a reach of 3000, a view at -17500 turns back and one at -2000 goes
                // forward; in between the direction is kept. If the range is so short that both
                // tests hold, the first one wins.
                if (position < lowest + reach)
                    forward = false;
                else if (position > highest - reach)
                    forward = true;
                // A forward vertical drag takes the finger from 420 to 160 in four steps of 65:
                // 355, 290, 225, 160. A horizontal one goes from 300 to 100 in steps of 50.
                // Backward swaps the ends.
                const double from = forward ? (vertical ? 420 : 300) : (vertical ? 160 : 100);
                const double to = forward ? (vertical ? 160 : 100) : (vertical ? 420 : 300);
                const double fixed = vertical ? 200 : 300;
                auto point = [&](double along) { return vertical ? std::make_pair(fixed, along) : std::make_pair(along, fixed); };
                app.t.down(point(from).first, point(from).second);
                // A frame runs before each move, so the drag is spread over four frame periods
                // instead of happening at one instant. These frames are part of the result too.
                for (int i = 1; i <= 4; ++i) {
                    times.push_back(frame());
                    const double along = from + (to - from) * i / 4;
                    app.t.move(point(along).first, point(along).second);
                }
                app.t.up(point(to).first, point(to).second);
            }
            times.push_back(frame());
            // Taken after frame() has returned, so the cost of saving the picture is in no sample.
            if (!shot.empty() && times.size() == 300)
                app.screenshot(shot);
        }
        return times;
    }

    void open(const char* module)
    {
        // The times of the frames that follow are dropped, which keeps building the scene out of
        // the figures that fling() returns.
        app.director().changeScene({ .moduleName = module, .params = Value { { "whatDay", 0 } } });
        for (int i = 0; i < 180; ++i)
            frame(); // built and settled
    }

    // Declared in the order they are needed: the renderer is built from the screen's renderer and
    // the app's fonts, and being last it is destroyed before both.
    kalvo::testing::TestApp app;
    std::unique_ptr<engine::Screen> screen;
    engine::Renderer renderer;
};

}

int main(int argc, char** argv)
{
    std::filesystem::path shots = std::filesystem::temp_directory_path() / "guide-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--frames" && i + 1 < argc)
            frameDump.open(argv[++i]);
        else
            shots = argv[i];
    }
    std::filesystem::create_directories(shots);
    Bench bench;
    auto& app = bench.app;
    app.t.setWallTime(double(std::time(nullptr)));
    // Read once the app, screen and renderer exist, so that their memory is already in the
    // baseline.
    const double before = residentMb();
    Downloaded data;
    if (!download(data, app.t->files().temporaryDir))
        return 1;

    app.context->saveData.stbActive = "127.0.0.1";
    app.context->saveData.instructionSeen.epg = true;
    app.context->saveData.instructionSeen.grid = true;
    app.context->api = std::make_unique<kalvo::Api>(kalvo::boxLinkServices(*app.context));
    auto& api = *app.context->api;
    // The downloaded channels are turned back into JSON and served as a scripted reply, so the
    // app's Api fills its list through its usual request.
    Value list = Value::array();
    for (const auto& channel : data.channels)
        list.push_back({ { "id", channel.id }, { "zap", channel.zap }, { "name", channel.name } });
    app.http().when("/Live/Channels/getList", engine::ScriptedHttp::ok(list.dump()));
    api.getChannelsList({});
    // Lets the scripted reply be delivered before the store is put in place and the scenes are
    // opened.
    app.advance(1);
    api.returnChannelsData() = std::move(data.store);
    api.helper().updateEpgDownloadTimeStamp(engine::localTime(api.helper().dayWindow(0).start));
    // The store is nested by day and then by channel id, so the total is the sum over the
    // innermost lists.
    size_t programmes = 0;
    for (const auto& [day, bucket] : api.returnChannelsData())
        for (const auto& [id, programmesOfDay] : bucket)
            programmes += programmesOfDay.size();
    // The emulator is a process of its own, so its memory is not in this figure.
    std::printf("resident memory: %.1f MB with %zu channels, %d days, %zu programmes in the store (%.1f MB before the download)\n", residentMb(), api.returnChannelsList().size(), data.days, programmes, before);

    bench.open(kalvo::module::epg);
    app.screenshot(shots / "epg-at-rest.png");
    printSpread("timeline, 500 channels, flung vertically", bench.fling(true, (shots / "epg-vertical-fling.png").string()));
    // Opened afresh, so the horizontal case does not start from where the vertical flings left the
    // timeline.
    bench.open(kalvo::module::epg);
    printSpread("timeline, 500 channels, flung horizontally", bench.fling(false, (shots / "epg-horizontal-fling.png").string()));
    bench.open(kalvo::module::list);
    printSpread("channel list, 500 channels, flung", bench.fling(true, (shots / "list-fling.png").string()));
    bench.open(kalvo::module::grid);
    printSpread("grid, 500 channels, flung", bench.fling(true, (shots / "grid-fling.png").string()));
    std::printf("resident memory at the end: %.1f MB; screenshots in %s\n", residentMb(), shots.string().c_str());
    return 0;
}
