#include "app/scenes/popups/audition.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/api/helper.h"
#include "app/libs/core/backdrop.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/guide.h"
#include "app/scenes/popups/audition_buttons.h"
#include "app/scenes/popups/pick_day.h"
#include "engine/Engine.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

namespace kalvo::popups {

using namespace engine;
using audition::ButtonKind;
using audition::ButtonProgramme;
using audition::MarkButton;

namespace {

constexpr const char* channelShown = "channel"; // the channel page as it was built

constexpr double hiddenX = -400;
constexpr double openMs = 600;
constexpr double closeMs = 300;
constexpr double slideMs = 300;
constexpr double headerHeight = 120;
constexpr double leftButtonWidth = 80, leftButtonHeight = 52;
constexpr double dayButtonWidth = 110, dayButtonHeight = 30;
constexpr double dayLabelRightInset = 28;
constexpr double logoWidth = 90, logoHeight = 45;
constexpr double rowHeight = 50, rowPitch = 51;
constexpr double rowAddMs = 50;
constexpr int fadedRows = 9;
constexpr double rowFadeMs = 600;
constexpr double holdMs = 500;
constexpr double moveTolerance = 16;
constexpr double overlayFadeMs = 200;
constexpr size_t rowTitleLimit = 24;
const ScrollBarColor clearBars { 0, 0, 0, 0 };
const Color onAirBlue { 0, 155 / 255.f, 1, 1 };
const Color lineGrey { 0.85f, 0.85f, 0.85f, 1 };

// The subcategory, then the episode (the piece after the first "." of episodeNum) after `lead`.
std::string infoLine(const Programme& programme, const std::string& lead)
{
    std::string line = programme.subcategory.value_or("");
    if (programme.episodeNum) {
        const auto pieces = Helper::strsplit(".", *programme.episodeNum);
        // Without a second field there is no episode number to show.
        if (pieces.size() > 1 && !pieces[1].empty())
            line += lead + pieces[1];
    }
    return line;
}

// How far the programme has run, 0 to 100, at `now`.
int progressOf(const Programme& programme, double now)
{
    const double length = static_cast<double>(programme.endTime - programme.startTime);
    if (length <= 0)
        return 0;
    const int p = 100 - static_cast<int>(std::lround(100 * (static_cast<double>(programme.endTime) - now) / length));
    return std::max(p, 0);
}

bool onAir(const Programme& programme, double now)
{
    return static_cast<double>(programme.startTime) < now && now < static_cast<double>(programme.endTime);
}

// Takes every touch and tap on the object.
void swallow(DisplayObject& object)
{
    object.touchListener = [](TouchEvent&) { return true; };
    object.tapListener = [](TapEvent&) { return true; };
}

class Audition final : public View {
public:
    Audition(AppContext& context, const Value& params)
        : View(context)
        , m_info(auditionInfoFromParams(params))
        , m_buttons(*this, [this]() -> Lifetime& { return *m_requests; })
    {
        Display& display = context.engine.display();
        m_width = display.contentWidth();
        m_headerHeight = headerHeight + context.settings.statusBarHeight;
        x = hiddenX;

        auto& background = display.newRect(*this, display.centerX(), display.centerY(), m_width, display.contentHeight());
        background.setFillColor(1, 1, 1);
        m_channelPage = Weak<ScrollView>(newScrollView(context.engine, *this, { .top = m_headerHeight }));
        m_programmePage = Weak<ScrollView>(newScrollView(context.engine, *this, {}));
        m_programmePage->x = m_width;
        buildHeader();

        on(hook::autoStart, [this] { start(); });
        on(hook::autoClean, [this] { cancelPending(); });
        on(hook::pause, [] {});
        on(hook::resume, [] {});
        on(hook::closeScene, [this] { close(); });
        on("screenManager", [this](const Value& info) { screenManager(auditionInfoFromParams(info)); });
    }

private:
    // ---- Header ----

    void buildHeader()
    {
        Display& display = context.engine.display();
        const double top = context.settings.statusBarHeight;
        auto& header = display.newGroup(*this);
        auto& face = display.newRect(header, m_width / 2, m_headerHeight / 2, m_width, m_headerHeight);
        face.setFillColor(1, 1, 1);
        swallow(face);
        auto& rule = display.newLine(header, 0, m_headerHeight, m_width, m_headerHeight);
        rule.fill = lineGrey;

        auto& left = newButton(context, &header, leftButtonWidth / 2, top + leftButtonHeight / 2, leftButtonWidth, leftButtonHeight, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::alpha });
        m_leftLabel = &newText(context, &left, std::string(context.strings["btn_close"]), 0, 0, context.css["audition_topMenu"]);
        left.enable("touch", ButtonPhase::release, [this](const ButtonEvent&) { leftButton(); });

        auto& day = newButton(context, &header, m_width - dayButtonWidth / 2, top + leftButtonHeight / 2, dayButtonWidth, dayButtonHeight, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
        display.newImageRect(day, "art/menu/day-dropdown-active.png", dayButtonWidth, dayButtonHeight);
        m_dayLabel = &newText(context, &day, context.api->returnDayLable(m_info.whatDay), dayButtonWidth / 2 - dayLabelRightInset, 0, context.css["audition_topMenu"], "right");
        day.enable("touch", ButtonPhase::release, [this](const ButtonEvent&) { dayButton(); });
        m_dayButton = &day;

        const double rowY = top + leftButtonHeight + (headerHeight - leftButtonHeight) / 2;
        auto& channel = newButton(context, &header, m_width / 2, rowY, m_width, headerHeight - leftButtonHeight, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
        m_logoCell = &display.newGroup(channel);
        m_logoCell->x = -m_width / 2 + 10 + logoWidth / 2;
        showLogo();
        newText(context, &channel, m_info.channelName + " (" + m_info.zap + ")", -m_width / 2 + 20 + logoWidth, 0, context.css["audition_channelNumb"], "left");
        auto& watch = display.newImageRect(channel, "art/menu/audycja-ogladaj-btn.png", 80, 30);
        watch.x = m_width / 2 - 50;
        channel.enable("touch", ButtonPhase::began, [&channel](const ButtonEvent&) { channel.alpha = 0.5; });
        channel.enable("touch", ButtonPhase::ended, [&channel](const ButtonEvent&) { channel.alpha = 1; });
        channel.enable("touch", ButtonPhase::release, [this](const ButtonEvent&) { zap(); });
    }

    // The channel logo rule: the file named after the id in the temporary directory, else
    // downloaded from the content server; the id itself, uncut, when it cannot be had.
    void showLogo()
    {
        Display& display = context.engine.display();
        const std::filesystem::path file = context.engine.files().path(Api::channelLogoFile(m_info.id), BaseDir::temporary);
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            placeLogo(file);
            return;
        }
        auto& placeholder = display.newImageRect(*m_logoCell, "art/popupBg.png", 120, 50);
        placeholder.isVisible = false;
        HttpRequest request;
        request.url = context.api->channelLogoAddress(m_info.id);
        request.downloadTo = file;
        request.followRedirects = true;
        HttpClient& http = context.engine.http();
        const RequestId id = http.send(std::move(request), guard([this, file](const HttpReply& reply) {
            const bool saved = !reply.isError && reply.status >= 200 && reply.status < 300 && reply.file == file;
            if (saved)
                context.engine.pictures().forget(file);
            placeLogo(saved ? file : std::filesystem::path());
        }));
        // Kept to the popup's end rather than a page's: a header without its logo would stay so.
        keep(PendingRequest(http, id));
    }

    // The channel's logo, or its id where the logo is missing, unreadable or refused.
    void placeLogo(const std::filesystem::path& file)
    {
        const auto picture = file.empty() ? nullptr : context.engine.pictures().load(file);
        if (!picture || picture->missing())
            newText(context, m_logoCell, m_info.id, 0, 0, context.css["placeholder_channelName"]);
        else
            m_logoCell->add<Image>(picture, logoWidth, logoHeight);
    }

    void setLeftButton(bool back)
    {
        m_back = back;
        m_leftLabel->setText(std::string(context.strings[back ? "btn_back" : "btn_close"]));
    }

    void setDayButton(bool active)
    {
        m_dayActive = active;
        m_dayButton->alpha = active ? 1 : 0.3;
    }

    // ---- Opening and the pages ----

    // What the store holds shows at once; the channel's day is downloaded again all the same,
    // ahead of the guide's own downloads, and waited for only when there is nothing to show.
    void start()
    {
        animate(*this, { .x = 0, .time = openMs, .easing = Easing::inOutQuad });
        context.analytics.logEvent("Enter: Audition");
        if (context.api->programmes(m_info.whatDay, m_info.id)) {
            awaitProgrammes(m_info.whatDay, {});
            opened();
        } else {
            awaitProgrammes(m_info.whatDay, [this](std::string_view) { opened(); });
        }
    }

    void opened()
    {
        m_ready = true;
        m_buttons.fetchReminders(m_info.id);
        takeDay();
        screenManager(m_info);
    }

    // Downloads the channel's day again and answers with the store's outcome: a day the store
    // has no bucket for, a download that fails or times out, or one a data reset drops answers
    // "noData".
    void awaitProgrammes(int day, std::function<void(std::string_view outcome)> then)
    {
        if (!context.api->returnChannelsData().contains(day)) {
            if (then)
                then(outcome::noData);
            return;
        }
        auto answer = then ? guard([then](std::string_view result, int) { then(result); }) : Api::ProgrammeCallback {};
        keep(context.api->getChannelData(answer, day, m_info.id, ProgrammeQueue::Place::first));
    }

    // The day both pages show, from the store when it has the channel's list; else what was
    // shown of that day before (the store may have dropped it since).
    void takeDay()
    {
        if (const ProgrammeList* list = context.api->programmes(m_info.whatDay, m_info.id))
            m_day = *list;
    }

    void screenManager(const AuditionInfo& info)
    {
        if (m_closing)
            return;
        m_info.whatScreen = info.whatScreen;
        m_info.index = info.index;
        if (info.whatScreen == auditionScreen::channel) {
            buildChannelPage();
            slideToChannel();
        } else if (info.whatScreen == channelShown) {
            slideToChannel();
        } else if (info.whatScreen == auditionScreen::audition) {
            buildProgrammePage();
            slide(true);
            setLeftButton(true);
            setDayButton(false);
        }
    }

    void slideToChannel()
    {
        slide(false);
        setLeftButton(false);
        setDayButton(true);
    }

    // Both pages move: the programme page in (the channel page out to the left) or the channel
    // page in (the programme page out to the right).
    void slide(bool programmeIn)
    {
        ScrollView* channel = m_channelPage.get();
        ScrollView* programme = m_programmePage.get();
        if (!channel || !programme)
            return;
        m_slideChannel.cancel();
        m_slideProgramme.cancel();
        m_slideChannel = animate(*channel, { .x = programmeIn ? -m_width : 0, .time = slideMs, .easing = Easing::inOutQuad });
        m_slideProgramme = animate(*programme, { .x = programmeIn ? 0 : m_width, .time = slideMs, .easing = Easing::inOutQuad, .onComplete = [this, programmeIn] {
            if (!programmeIn) {
                clearProgrammePage();
                cancelPending();
            }
        } });
    }

    // Ends every request the popup still waits for (list fetches, additions, deletions).
    void cancelPending() { m_requests = std::make_unique<Lifetime>(); }

    // ---- Channel page ----

    void buildChannelPage()
    {
        ScrollView* page = m_channelPage.get();
        if (!page)
            return;
        removeOverlay();
        m_rowTimer.cancel();
        if (Group* old = m_channelContent.get())
            old->removeSelf();
        m_rows.clear();
        Display& display = context.engine.display();
        auto& content = display.newGroup(*page);
        m_channelContent = Weak<Group>(content);
        page->y = page->top;
        page->velocityY = 0;

        takeDay();
        if (!m_day || m_day->empty()) {
            // A day the box has no programmes for says so, as the guide screens do.
            const std::string text = m_day ? std::string(context.strings["epg_no_data"]) : "Brak informacji";
            newText(context, &content, text, m_width / 2, 40, context.css["audition_listTitle"]);
            page->updateScrollBars(clearBars);
            return;
        }
        m_station = true;
        m_rowsNow = context.engine.clock().wallSeconds();
        const size_t count = m_day->size();
        auto& extent = display.newRect(content, m_width / 2, rowPitch * static_cast<double>(count) / 2, m_width, rowPitch * static_cast<double>(count));
        extent.isVisible = false;
        m_rows.resize(count);
        m_rowTimer = every(rowAddMs, static_cast<int>(count), [this](int firing) { addRow(firing); });
    }

    struct Row {
        Weak<Group> group;
        TimerHandle hold;
        bool captured = false;
        int touchId = 0;
    };

    void addRow(int k)
    {
        Group* content = m_channelContent.get();
        ScrollView* page = m_channelPage.get();
        if (!content || !page || !m_day || k < 1 || static_cast<size_t>(k) > m_day->size())
            return;
        const Programme& programme = (*m_day)[static_cast<size_t>(k - 1)];
        Display& display = context.engine.display();
        auto& row = display.newGroup(*content);
        row.x = m_width / 2;
        row.y = (k - 1) * rowPitch + rowHeight / 2;
        const bool live = onAir(programme, m_rowsNow);
        auto& face = display.newRect(row, 0, 0, m_width, rowHeight);
        if (live)
            face.fill = onAirBlue;
        else
            face.setFillColor(1, 1, 1);
        TextStyle timeStyle = context.css["audition_listTime"];
        TextStyle titleStyle = context.css["audition_listTitle"];
        TextStyle infoStyle = context.css["audition_listInfo"];
        if (live)
            timeStyle.color = titleStyle.color = infoStyle.color = ColorList { 255, 255, 255 };
        const double left = -m_width / 2;
        newText(context, &row, timeAsString(context.engine.clock(), static_cast<double>(programme.startTime)), left + 10, -8, timeStyle, "left");
        newText(context, &row, guide::cutText(programme.name.value_or("brak tytulu"), rowTitleLimit), left + 60, -10, titleStyle, "left");
        newText(context, &row, infoLine(programme, ", Odcinek "), left + 60, 6, infoStyle, "left");
        if (live) {
            const double length = m_width - 80;
            auto& track = display.newRect(row, left + 60 + length / 2, 17, length, 4);
            track.setFillColor(0.1, 0.1, 0.2);
            const double fill = progressOf(programme, m_rowsNow) * length / 100;
            if (fill > 0) {
                auto& bar = display.newRect(row, left + 60 + fill / 2, 17, fill, 4);
                bar.setFillColor(1, 1, 1);
            }
        }
        if (k <= fadedRows) {
            row.alpha = 0;
            animate(row, { .alpha = 1, .time = rowFadeMs });
        }
        m_rows[static_cast<size_t>(k - 1)].group = Weak<Group>(row);
        row.touchListener = [this, k](TouchEvent& event) { return touchRow(k, event); };
        if (static_cast<size_t>(k) == m_day->size())
            page->updateScrollBars(clearBars);
    }

    bool touchRow(int k, TouchEvent& event)
    {
        if (!m_ready || m_closing || static_cast<size_t>(k) > m_rows.size())
            return false;
        Row& row = m_rows[static_cast<size_t>(k - 1)];
        Group* group = row.group.get();
        if (!group)
            return false;
        Stage& stage = context.engine.stage();
        switch (event.phase) {
        case TouchPhase::began:
            row.captured = true;
            row.touchId = event.id;
            stage.setFocus(group, event.id);
            row.hold = after(holdMs, [this, k] { holdRow(k); });
            // The page hears the beginning too, so that a move past the tolerance scrolls it.
            return false;
        case TouchPhase::moved:
            if (row.captured && std::abs(event.y - event.yStart) > moveTolerance) {
                releaseRow(row);
                removeOverlay();
                return false;
            }
            return row.captured;
        case TouchPhase::ended:
        case TouchPhase::cancelled:
            if (!row.captured)
                return false;
            releaseRow(row);
            if (ScrollView* page = m_channelPage.get(); page && page->touchListener)
                page->touchListener(event);
            if (event.phase == TouchPhase::ended) {
                removeOverlay();
                openProgramme(k);
            }
            return true;
        }
        return false;
    }

    void releaseRow(Row& row)
    {
        row.hold.cancel();
        row.captured = false;
        Group* group = row.group.get();
        if (group && context.engine.stage().focus(row.touchId) == group)
            context.engine.stage().setFocus(nullptr, row.touchId);
    }

    void holdRow(int k)
    {
        Row& row = m_rows[static_cast<size_t>(k - 1)];
        releaseRow(row);
        removeOverlay();
        if (Group* group = row.group.get())
            buildOverlay(k, *group);
    }

    void openProgramme(int k)
    {
        AuditionInfo next = m_info;
        next.whatScreen = auditionScreen::audition;
        next.index = k;
        screenManager(next);
    }

    // ---- Row overlay ----

    void buildOverlay(int k, Group& row)
    {
        const Programme& programme = (*m_day)[static_cast<size_t>(k - 1)];
        Display& display = context.engine.display();
        auto& overlay = display.newGroup(row);
        m_overlay = Weak<Group>(overlay);
        overlay.alpha = 0;
        animate(overlay, { .alpha = 1, .time = overlayFadeMs });
        auto& shade = display.newRect(overlay, 0, 0, m_width, rowHeight);
        shade.fill = Color { 1, 1, 1, 0.92f };
        const double left = -m_width / 2;
        // The close area fills the row left of the buttons: 80 wide on a 320-wide screen, wider
        // on a tablet, so that no part of the row stays uncovered.
        const double closeWidth = m_width - 240;
        auto& closeArea = display.newGroup(overlay);
        closeArea.x = left + closeWidth / 2;
        auto& black = display.newRect(closeArea, 0, 0, closeWidth, rowHeight);
        black.setFillColor(0, 0, 0);
        display.newImageRect(closeArea, "art/help-close.png", 40, 20);

        const ButtonProgramme acted { m_info.id, programme.name.value_or(""), programme.startTime, programme.endTime };
        auto recording = m_buttons.make(overlay, left + m_width - 200, 0, ButtonKind::recording, acted);
        auto reminder = m_buttons.make(overlay, left + m_width - 40, 0, ButtonKind::reminder, acted);
        auto& info = context.sprites.newSprite(overlay, "auditionButtonsSheet", "auditionButtonsSequence", "info_1");
        info.x = left + m_width - 120;
        info.xScale = info.yScale = 0.5;
        m_buttons.showState(recording);
        m_buttons.showState(reminder);

        // The overlay takes every touch on the row; what the finger began on acts on release.
        // The finger that held the row lifts over the overlay: only a touch begun on it acts.
        auto began = std::make_shared<std::optional<double>>();
        shade.touchListener = [this, began, k, recording, reminder, &shade](TouchEvent& event) {
            Stage& stage = context.engine.stage();
            if (event.phase == TouchPhase::began) {
                *began = event.xStart - shade.localToContent({ 0, 0 }).x + m_width / 2;
                stage.setFocus(&shade, event.id);
                return true;
            }
            if (event.phase == TouchPhase::ended || event.phase == TouchPhase::cancelled) {
                const std::optional<double> at = std::exchange(*began, std::nullopt);
                if (stage.focus(event.id) == &shade)
                    stage.setFocus(nullptr, event.id);
                if (at && event.phase == TouchPhase::ended)
                    overlayTouch(*at, k, recording, reminder);
            }
            return true;
        };
        shade.tapListener = [](TapEvent&) { return true; };
    }

    // A release on the overlay at row position `x` (0 at the row's left edge).
    void overlayTouch(double x, int k, const std::shared_ptr<MarkButton>& recording, const std::shared_ptr<MarkButton>& reminder)
    {
        auto within = [&](double centre) { return std::abs(x - centre) <= 40; };
        if (within(m_width - 200)) {
            if (!m_buttons.toggle(recording))
                removeOverlay();
        } else if (within(m_width - 120)) {
            removeOverlay();
            openProgramme(k);
        } else if (within(m_width - 40)) {
            if (!m_buttons.toggle(reminder))
                removeOverlay();
        } else {
            removeOverlay();
        }
    }

    void removeOverlay()
    {
        if (Group* overlay = m_overlay.get())
            overlay->removeSelf();
        m_overlay.reset();
    }

    // ---- Programme page ----

    void clearProgrammePage()
    {
        if (Group* old = m_programmeContent.get())
            old->removeSelf();
        m_programmeContent.reset();
    }

    void buildProgrammePage()
    {
        ScrollView* page = m_programmePage.get();
        if (!page)
            return;
        clearProgrammePage();
        Display& display = context.engine.display();
        auto& content = display.newGroup(*page);
        m_programmeContent = Weak<Group>(content);
        page->y = page->top;
        page->velocityY = 0;

        const ProgrammeList* list = m_day ? &*m_day : nullptr;
        const int index = m_info.index.value_or(0);
        double y = m_headerHeight + 14;
        const double left = 16;
        const double width = m_width - 32;
        if (!list || index < 1 || static_cast<size_t>(index) > list->size()) {
            newText(context, &content, "Brak informacji o audycji.", m_width / 2, y + 20, context.css["audition_listTitle"]);
            page->updateScrollBars(clearBars);
            return;
        }
        const Programme& programme = (*list)[static_cast<size_t>(index - 1)];
        const double now = context.engine.clock().wallSeconds();
        auto& title = newTextMulti(context, &content, programme.name.value_or("brak tytułu"), left, y, width, 0, context.css["audition_listTitle"], "left", "top");
        y += title.height() + 4;
        const std::string info = infoLine(programme, ", odcinek ");
        if (!info.empty()) {
            auto& line = newText(context, &content, info, left, y, context.css["audition_listInfo"], "left", "top");
            y += line.height() + 4;
        }
        const int p = progressOf(programme, now);
        if (onAir(programme, now) && p > 0) {
            auto& track = display.newRect(content, left + width / 2, y + 2.5, width, 5);
            track.setFillColor(0.85, 0.85, 0.85);
            const double fill = p * width / 100;
            auto& bar = display.newRect(content, left + fill / 2, y + 2.5, fill, 5);
            bar.fill = onAirBlue;
            y += 11;
        }
        y += 6;
        auto& separator = display.newLine(content, left, y, m_width - left, y);
        separator.fill = lineGrey;
        y += 30;
        const Clock& clock = context.engine.clock();
        const std::string when = context.api->returnDayLable(m_info.whatDay) + " " + timeAsString(clock, static_cast<double>(programme.startTime)) + " - " + timeAsString(clock, static_cast<double>(programme.endTime));
        newText(context, &content, when, left, y, context.css["audition_listTime"], "left");
        const ButtonProgramme acted { m_info.id, programme.name.value_or(""), programme.startTime, programme.endTime };
        auto recording = m_buttons.make(content, m_width - 120, y, ButtonKind::recording, acted);
        auto reminder = m_buttons.make(content, m_width - 40, y, ButtonKind::reminder, acted);
        for (const auto& button : { recording, reminder }) {
            if (Sprite* sprite = button->sprite.get())
                sprite->touchListener = [this, button](TouchEvent& event) { return touchPageButton(button, event); };
            m_buttons.showState(button);
        }
        y += 34;
        auto& description = newTextMulti(context, &content, programme.description.value_or("brak opisu"), left, y, width, 0, context.css["audition_desc"], "left", "top");
        y += description.height() + 16;
        if (static_cast<size_t>(index) < list->size()) {
            const Programme& next = (*list)[static_cast<size_t>(index)];
            auto& rule = display.newLine(content, left, y, m_width - left, y);
            rule.fill = lineGrey;
            y += 10;
            const std::string text = "Następny program o godzienie " + timeAsString(clock, static_cast<double>(next.startTime)) + " - " + next.name.value_or("");
            auto& nextLine = newTextMulti(context, &content, text, left, y, width, 0, context.css["audition_desc"], "left", "top");
            y += nextLine.height() + 16;
        }
        auto& extent = display.newRect(content, m_width / 2, y / 2, m_width, y);
        extent.isVisible = false;
        page->updateScrollBars(clearBars);
    }

    bool touchPageButton(const std::shared_ptr<MarkButton>& button, TouchEvent& event)
    {
        Sprite* sprite = button->sprite.get();
        if (!sprite)
            return false;
        Stage& stage = context.engine.stage();
        switch (event.phase) {
        case TouchPhase::began:
            stage.setFocus(sprite, event.id);
            return true;
        case TouchPhase::moved:
            return true;
        case TouchPhase::ended:
        case TouchPhase::cancelled:
            stage.setFocus(nullptr, event.id);
            if (event.phase == TouchPhase::ended && sprite->contentBounds().contains({ event.x, event.y }))
                m_buttons.toggle(button);
            return true;
        }
        return false;
    }

    // ---- Header buttons ----

    // Works from the first moment: a box that does not answer must not hold the user here.
    void leftButton()
    {
        if (m_closing)
            return;
        if (!m_back) {
            close();
            return;
        }
        cancelPending();
        AuditionInfo next = m_info;
        next.whatScreen = m_station ? channelShown : auditionScreen::channel;
        screenManager(next);
    }

    void dayButton()
    {
        if (!m_ready || !m_dayActive || m_closing)
            return;
        removeOverlay();
        context.director->openPopup({ .moduleName = module::pickDay,
            .params = pickDayParams({ .yPos = 45, .whatDay = m_info.whatDay, .whatScreen = module::audition }),
            .callback = guard([this](const std::optional<Value>& result) { dayChosen(result); }) });
    }

    void dayChosen(const std::optional<Value>& result)
    {
        const auto chosen = pickedDay(result);
        if (!chosen)
            return;
        Native& native = context.engine.native();
        native.setActivityIndicator(true);
        awaitProgrammes(chosen->whatDay, [this, day = chosen->whatDay, lable = chosen->lable](std::string_view outcome) {
            context.engine.native().setActivityIndicator(false);
            if (outcome == outcome::noData)
                return;
            m_dayLabel->setText(lable);
            m_info.whatDay = day;
            m_day.reset();
            AuditionInfo next = m_info;
            next.whatScreen = auditionScreen::channel;
            screenManager(next);
        });
    }

    void zap()
    {
        if (m_closing)
            return;
        keep(context.api->zapProgram({}, m_info.zap));
        context.analytics.logEvent("Action: Channel_Screen_Zap");
    }

    // ---- Closing ----

    void close()
    {
        if (m_closing)
            return;
        m_closing = true;
        m_ready = false;
        if (context.engine.native().activityIndicatorShown())
            context.engine.native().setActivityIndicator(false);
        for (auto* page : { m_channelPage.get(), m_programmePage.get() }) {
            if (page)
                page->cleanUp();
        }
        removeOverlay();
        cancelPending();
        m_rowTimer.cancel();
        swallowTouches(*this);
        animate(*this, { .x = hiddenX, .time = closeMs, .easing = Easing::inOutQuad, .onComplete = [this] { context.director->closePopup(); } });
    }

    AuditionInfo m_info;
    std::unique_ptr<Lifetime> m_requests = std::make_unique<Lifetime>();
    audition::MarkButtons m_buttons;
    double m_width = 320;
    double m_headerHeight = headerHeight;
    bool m_ready = false;   // a page is shown: the day button reacts
    bool m_station = false; // the channel page has been built
    bool m_back = false;    // the left button goes back instead of closing
    bool m_dayActive = true;
    bool m_closing = false;

    Text* m_leftLabel = nullptr;
    Text* m_dayLabel = nullptr;
    Button* m_dayButton = nullptr;
    Group* m_logoCell = nullptr;
    Weak<ScrollView> m_channelPage, m_programmePage;
    Weak<Group> m_channelContent, m_programmeContent, m_overlay;
    TransitionHandle m_slideChannel, m_slideProgramme;
    TimerHandle m_rowTimer;

    // The day the pages show (none: the store had no list for it), and the moment the channel
    // page was built at.
    std::optional<ProgrammeList> m_day;
    double m_rowsNow = 0;
    std::vector<Row> m_rows;
};

}

std::unique_ptr<View> newAudition(AppContext& context, const Value& params)
{
    return std::make_unique<Audition>(context, params);
}

}
