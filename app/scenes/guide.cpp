/*
 * Gives the programme guide's screens a common base and a set of free helpers for text, logos and
 * overlays. The base copies the channel list before start() runs and gives it up after end(). A
 * derived screen builds its scroll view, asks channelsAround() which channels are near, hides or
 * shows built items with keepInSight() and has new ones made by buildInTurn(). Programmes are
 * looked up on demand; requestDay() only starts a download, whose result a later lookup finds.
 * Parameters named `i` count channels from 1, those named `at` from 0.
 */
#include "app/scenes/guide.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/popups/instruction.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kalvo::guide {

using namespace engine;

namespace {

constexpr const char* placeholderPicture = "art/popupBg.png";
constexpr size_t idTextLimit = 10;

}

// Scans from the front, so the first of several programmes with the same start wins.
std::optional<int> positionOf(const ProgrammeList& list, int64_t start)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].startTime == start)
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

bool hasDay(const ProgrammeStore& store, int day)
{
    return store.find(day) != store.end();
}

// The limit does not include the dots, so a cut result can be `limit` + 3 bytes long. With limit 4
// and "abcé" (5 bytes in UTF-8), byte 4 is the second half of "é", so `end` drops to 3 and the
// result is "abc...".
std::string cutText(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    size_t end = limit;
    // Continuation bytes (10xxxxxx) belong to the character before them.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string timeRange(const Clock& clock, int64_t start, int64_t end)
{
    return timeAsString(clock, static_cast<double>(start)) + " - " + timeAsString(clock, static_cast<double>(end));
}

std::pair<int, int> itemsAround(const ScrollView& scroll, double pitch, int before, int after, int count)
{
    // Rounds the scrolled distance to whole items, which gives the number of items above the view.
    // With pitch 77, y -154, before 2, after 12 and count 30, `top` is 2 and the result is 1 to
    // 14. A positive y gives a `top` of 0 or less, which the lower bound absorbs.
    const int top = static_cast<int>(std::floor(-(scroll.y / pitch) + 0.5));
    return { std::max(1, top - before), std::min(count, top + after) };
}

bool keepInSight(bool near, bool built, std::initializer_list<Group*> groups)
{
    // An item not built yet is left alone, since buildInTurn() shows its group later. Nothing is
    // touched while the first group already matches, so the others must not be expected to correct
    // themselves.
    if (built && groups.size() > 0 && (*groups.begin())->isVisible != near) {
        for (Group* group : groups)
            group->isVisible = near;
    }
    return near;
}

void showLogo(View& view, Group& cell, const std::string& channelId, const LogoLook& look)
{
    AppContext& context = view.context;
    Display& display = context.engine.display();
    const std::filesystem::path file = context.engine.files().path(Api::channelLogoFile(channelId), BaseDir::temporary);
    auto place = [look](Image& picture) {
        picture.x = look.x;
        picture.y = look.y;
        picture.xScale = picture.yScale = look.scale;
    };
    auto showName = [&context, look, channelId](Group& target) {
        newText(context, &target, cutText(channelId, look.idLimit), look.x, look.y, context.css["placeholder_channelName"]);
    };
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as not
    // cached and goes on to the download.
    if (std::filesystem::is_regular_file(file, error)) {
        // A cached file that holds no picture (unreadable, or refused) shows as a failed download.
        const auto picture = display.pictures().load(file);
        if (picture->missing())
            showName(cell);
        else
            place(cell.add<Image>(picture, look.width, look.height));
        return;
    }
    // Without the Api there is nothing to download from, and the cell stays empty.
    if (!context.api)
        return;
    auto& placeholder = display.newImageRect(cell, placeholderPicture, look.placeholderWidth, look.placeholderHeight);
    placeholder.x = look.x;
    placeholder.y = look.y;
    placeholder.isVisible = look.placeholderShown;
    // The cell or the placeholder may be gone when the download answers, so both are held weakly
    // and checked before use. `look` and the helpers are captured by value because this function
    // may have returned by then.
    view.keep(context.download.image(cell, context.api->channelLogoAddress(channelId), { .id = channelId, .w = look.width, .h = look.height },
        [look, place, showName, cellRef = Weak<Group>(cell), placeholderRef = Weak<Image>(placeholder)](const ImageOutcome& outcome) {
            Image* shownPlaceholder = placeholderRef.get();
            if (outcome.isError || !outcome.img) {
                if (shownPlaceholder && !look.placeholderOnFailure)
                    shownPlaceholder->isVisible = false;
                if (Group* target = cellRef.get())
                    showName(*target);
                return;
            }
            place(*outcome.img);
            if (shownPlaceholder)
                shownPlaceholder->isVisible = false;
        }));
}

Screen::Screen(AppContext& context, const Value& params)
    : View(context)
    , m_day(member<int>(params, "whatDay").value_or(0))
{
    // The list is in place before start() runs, so a derived screen can count and index channels
    // at once; without an Api it is empty. `this->` is needed because the constructor's own
    // `context` parameter hides the member.
    on(hook::autoStart, [this] {
        if (this->context.api)
            m_channelList = this->context.api->returnChannelsList();
        m_channels = &m_channelList;
        start();
    });
    // end() comes first because it may still read channels. Afterwards channelCount() gives 0,
    // which late callbacks can test.
    on(hook::autoClean, [this] {
        end();
        m_channels = nullptr;
    });
}

void Screen::pauseRefresh(bool pause)
{
    if (pause)
        m_refresh.pause();
    else
        m_refresh.resume();
}

// Look the list up again at each use instead of holding the pointer, as the store can drop a day
// while the screen is up.
ProgrammeList* Screen::programmes(size_t at) const
{
    if (!context.api || !m_channels)
        return nullptr;
    return context.api->programmes(m_day, channel(at).id);
}

void Screen::requestDay(size_t at)
{
    // The callback is empty, so nothing tells the screen that the day has come; it has to ask
    // programmes() again.
    if (context.api && m_channels)
        context.api->getChannelData({}, m_day, channel(at).id);
}

ScrollView& Screen::buildScroll(const ScrollOptions& options)
{
    ScrollView& view = keep(newScrollView(context.engine, *this, options));
    m_scroll = Weak<ScrollView>(view);
    return view;
}

std::optional<std::pair<int, int>> Screen::channelsAround(double pitch, int before, int after) const
{
    const ScrollView* view = m_scroll.get();
    if (!view || channelCount() == 0)
        return std::nullopt;
    return itemsAround(*view, pitch, before, after, static_cast<int>(channelCount()));
}

void Screen::buildInTurn(bool& built, Group& group, double& delay, double stagger, std::function<void()> build)
{
    if (built)
        return;
    // Set before the timer fires, or the next refresh would schedule the same item again. Three
    // new items with a stagger of 10 are built after 10, 20 and 30 ms.
    built = true;
    group.isVisible = true;
    delay += stagger;
    after(delay, std::move(build));
}

void Screen::updateBars()
{
    if (ScrollView* view = m_scroll.get())
        view->updateScrollBars({ 0, 0, 0, 0 });
}

void Screen::zap(int i, std::string_view event)
{
    if (!m_channels || !context.api)
        return;
    // `i` must lie within 1 and channelCount(), as channel() indexes without a check.
    context.api->zapProgram({}, channel(static_cast<size_t>(i - 1)).zap);
    context.analytics.logEvent(std::string(event));
}

void Screen::tapLogo(int i, const Weak<Group>& cell, std::string_view event)
{
    // Tested here as well as in zap(), so that a tap that switches nothing does not flash the
    // cell.
    if (!m_channels || !context.api)
        return;
    zap(i, event);
    flashCell(*this, cell);
}

void Screen::openDetails(int i, std::optional<int> index)
{
    const Channel& shown = channel(static_cast<size_t>(i - 1));
    const popups::AuditionInfo info { .zap = shown.zap, .id = shown.id, .channelIndex = i, .index = index, .whatDay = m_day, .channelName = shown.name,
        .whatScreen = index ? popups::auditionScreen::audition : popups::auditionScreen::channel };
    pauseRefresh(true);
    context.director->openPopup({ .moduleName = module::audition, .params = popups::auditionParams(info), .callback = guard([this](const std::optional<Value>&) { pauseRefresh(false); }) });
}

void flashCell(View& view, const engine::Weak<engine::Group>& cell)
{
    constexpr double dimMs = 100;
    engine::Group* group = cell.get();
    if (!group)
        return;
    // The end of the first move starts the second: 100 ms down, 100 ms of waiting, 100 ms up. The
    // weak handle is read again because the cell may have gone meanwhile.
    view.animate(*group, { .alpha = 0.5, .time = dimMs, .easing = engine::Easing::inOutQuad, .onComplete = [&view, cell] {
        if (engine::Group* dimmed = cell.get())
            view.animate(*dimmed, { .alpha = 1, .time = dimMs, .delay = dimMs, .easing = engine::Easing::inOutQuad });
    } });
}

void tell(View& view, std::string_view textKey)
{
    const Strings& strings = view.context.strings;
    view.context.engine.native().showAlert(std::string(strings["appName"]), std::string(strings[textKey]), { std::string(strings["ok"]) }, view.guard([](int) {}));
}

bool openInstructionOnce(AppContext& context, std::optional<bool>& seen, std::string_view whatScreen, Callback onClosed)
{
    // A flag without a value counts as not seen. When this gives false `onClosed` is not called,
    // so the caller has to carry on by itself.
    if (seen.value_or(false))
        return false;
    seen = true;
    context.saveGameData();
    popups::openInstruction(*context.director, whatScreen, std::move(onClosed));
    return true;
}

}
