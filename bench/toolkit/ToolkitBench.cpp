// Frame times of the toolkit's scrolling components under a finger, on the virtual clock:
//  1. a scroll view made an item grid of 500 tiles, flung up and down again and again, items
//     built and cleared by the grid as they come near and go;
//  2. a table view of 200 rows, flung the same way, rows rendered and removed as they pass.
// A frame here is everything one display frame runs (transitions, timers, the components'
// per-frame work and the callers' drawing into new items), without the renderer. Beside each,
// its floor in the same run: the same scene's frames at rest, what a frame costs that moves
// nothing.
#include "app/libs/core/scroll.h"
#include "app/libs/core/widget_tableview.h"
#include "engine/testing/TestEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double frame = Scheduler::framePeriodMs;

void printSpread(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    double sum = 0;
    for (double s : samples)
        sum += s;
    std::printf("%-46s frames=%zu  mean %6.1f us  median %6.1f us  p90 %6.1f us  p99 %6.1f us  max %7.1f us\n", what, samples.size(), sum / samples.size(), at(0.5), at(0.9), at(0.99), samples.back());
}

// Flings up, lets the content coast, flings down when it has come to rest near the end, and
// times every frame on the way.
// `position` is the content's offset, `lowest` its lowest value.
std::vector<double> timeFlings(TestEngine& t, int frames, const std::function<bool()>& atRest, const std::function<double()>& position, double highest, double lowest)
{
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(frames));
    bool upwards = true;
    double seenLowest = highest;
    int flings = 0;
    while (static_cast<int>(samples.size()) < frames) {
        seenLowest = std::min(seenLowest, position());
        if (atRest()) {
            if (position() < lowest + 1500)
                upwards = false;
            else if (position() > highest - 1500)
                upwards = true;
            ++flings;
            const double from = upwards ? 420 : 150;
            const double to = upwards ? 150 : 420;
            t.down(160, from);
            for (int i = 1; i <= 4; ++i) {
                t.advance(frame);
                t.move(160, from + (to - from) * i / 4);
            }
            t.up(160, to);
        }
        const auto start = SteadyClock::now();
        t.advance(frame);
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
    }
    std::printf("  %d flings over offsets %.0f to %.0f (of %.0f to %.0f)\n", flings, highest, seenLowest, highest, lowest);
    return samples;
}

// The same scene's frames once it has come to rest.
std::vector<double> timeAtRest(TestEngine& t, int frames, const std::function<bool()>& atRest)
{
    for (int i = 0; i < 3000 && !atRest(); ++i)
        t.advance(frame);
    t.advance(1000);
    std::vector<double> samples;
    for (int i = 0; i < frames; ++i) {
        const auto start = SteadyClock::now();
        t.advance(frame);
        samples.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
    }
    return samples;
}

void scrollViewWith500Items()
{
    TestEngine t;
    auto& screen = t->display().newGroup(t->stage());
    auto& view = kalvo::newScrollView(t.engine(), screen, { .top = 60, .bottom = 34 });
    std::vector<Weak<Group>> items(501);
    view.buildItem = [&](int index, double x, double y) {
        auto& tile = t->display().newGroup(view);
        tile.x = x;
        tile.y = y;
        auto& back = t->display().newRoundedRect(tile, 0, 0, 96, 96, 6);
        back.setFillColor(1, 1, 1);
        t->display().newImageRect(tile, "art/options/loader.png", 60, 60);
        t->display().newText(tile, "Aplikacja " + std::to_string(index), 0, 40, "Roboto-Regular", 10);
        items[static_cast<size_t>(index)] = Weak<Group>(tile);
    };
    view.removeItem = [&](int index) {
        if (Group* tile = items[static_cast<size_t>(index)].get())
            tile->removeSelf();
    };
    view.listSetup(3, t->display().contentWidth(), 500, 100, 100, 10, 0);
    view.updateScrollBars();
    t.advance(1000);

    auto atRest = [&] { return !view.isCoasting() && !view.tween.isActive(); };
    auto samples = timeFlings(t, 3000, atRest, [&] { return view.y; }, view.top, view.minY());
    printSpread("scroll view, 500-item grid, flung", std::move(samples));
    printSpread("floor: the same grid at rest", timeAtRest(t, 3000, atRest));
    view.cleanUp();
}

void tableViewWith200Rows()
{
    TestEngine t;
    kalvo::TableViewOptions options {
        .top = 110,
        .height = t->display().contentHeight() - 110,
        .topPadding = 1,
        .bottomPadding = 2,
        .verticalSpace = 1,
        .rowTouchDelay = 1,
        .horizontalScrollDisabled = true,
        .hideBackground = true,
    };
    options.onRowRender = [&t](const kalvo::RowEvent& e) {
        auto& cell = static_cast<Group&>(e.row->child(0));
        auto& back = t->display().newRect(cell, 160, 20, 320, 40);
        back.setFillColor(0.95, 0.95, 0.95);
        back.strokeWidth = 1;
        t->display().newText(cell, "Kalvo Player " + std::to_string(e.row->index), 20, 20, "Roboto-Regular", 16);
        t->display().newImageRect(cell, "art/options/btn_openButtons_v2.png", 40, 40).x = 300;
    };
    auto& table = kalvo::newTableView(t.engine(), t->stage(), std::move(options));
    for (int i = 0; i < 200; ++i)
        table.insertRow();
    t.advance(100);

    auto atRest = [&] { return !table.motion().isFlinging() && !table.motion().isGliding(); };
    auto samples = timeFlings(t, 3000, atRest, [&] { return table.scrollPosition(); }, table.topLimit(), table.bottomLimit());
    printSpread("table view, 200 rows, flung", std::move(samples));
    printSpread("floor: the same table at rest", timeAtRest(t, 3000, atRest));
    table._finalize();
}

}

int main()
{
    scrollViewWith500Items();
    tableViewWith200Rows();
    return 0;
}
