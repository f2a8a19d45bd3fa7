#include "app/scenes/popups/audition.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/backdrop.h"
#include "app/libs/core/extend.h"
#include "app/libs/core/scroll.h"
#include "app/scenes/guide.h"
#include "app/scenes/popups/audition_buttons.h"
#include "app/scenes/popups/audition_channel.h"
#include "app/scenes/popups/audition_programme.h"
#include "app/scenes/popups/pick_day.h"
#include "engine/Engine.h"

#include <optional>
#include <utility>

namespace kalvo::popups {

using namespace engine;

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
        , m_buttons(*this, [this]() -> Lifetime& { return m_requests; })
    {
        Display& display = context.engine.display();
        m_width = display.contentWidth();
        m_headerHeight = headerHeight + context.settings.statusBarHeight;
        x = hiddenX;

        auto& background = display.newRect(*this, display.centerX(), display.centerY(), m_width, display.contentHeight());
        background.setFillColor(1, 1, 1);
        ScrollView& channelPage = keep(newScrollView(context.engine, *this, { .top = m_headerHeight }));
        ScrollView& programmePage = keep(newScrollView(context.engine, *this, {}));
        programmePage.x = m_width;
        m_channelPage = Weak<ScrollView>(channelPage);
        m_programmePage = Weak<ScrollView>(programmePage);
        m_channel.emplace(audition::PageParts { *this, m_buttons, channelPage, m_day, m_info.id, m_width }, [this] { return m_ready && !m_closing; }, [this](int k) { openProgramme(k); });
        m_programme.emplace(audition::PageParts { *this, m_buttons, programmePage, m_day, m_info.id, m_width }, m_headerHeight);
        buildHeader();

        on(hook::autoStart, [this] { start(); });
        on(hook::closeScene, [this] { close(); });
        on(auditionOperation::screenManager, [this](const AuditionInfo& info) { screenManager(info); });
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
        rule.fill = audition::lineGrey;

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
        // The id uncut where the logo cannot be had; the download is the popup's, not a page's:
        // a header without its logo would stay so.
        guide::showLogo(*this, *m_logoCell, m_info.id,
            { .width = logoWidth, .height = logoHeight, .scale = 1, .placeholderWidth = 120, .placeholderHeight = 50, .placeholderShown = false, .idLimit = std::string::npos });
        newText(context, &channel, m_info.channelName + " (" + m_info.zap + ")", -m_width / 2 + 20 + logoWidth, 0, context.css["audition_channelNumb"], "left");
        auto& watch = display.newImageRect(channel, "art/menu/audycja-ogladaj-btn.png", 80, 30);
        watch.x = m_width / 2 - 50;
        channel.enable("touch", ButtonPhase::began, [&channel](const ButtonEvent&) { channel.alpha = 0.5; });
        channel.enable("touch", ButtonPhase::ended, [&channel](const ButtonEvent&) { channel.alpha = 1; });
        channel.enable("touch", ButtonPhase::release, [this](const ButtonEvent&) { zap(); });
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
            takeDay();
            if (m_channel->build())
                m_station = true;
            slideToChannel();
        } else if (info.whatScreen == channelShown) {
            slideToChannel();
        } else if (info.whatScreen == auditionScreen::audition) {
            m_programme->build(m_info.index.value_or(0), m_info.whatDay);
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
        m_slideChannel = animate(*channel, { .x = programmeIn ? -m_width : 0, .time = slideMs, .easing = Easing::inOutQuad });
        m_slideProgramme = animate(*programme, { .x = programmeIn ? 0 : m_width, .time = slideMs, .easing = Easing::inOutQuad, .onComplete = [this, programmeIn] {
            if (!programmeIn) {
                m_programme->clear();
                cancelPending();
            }
        } });
    }

    // Ends every request the popup still waits for (list fetches, additions, deletions).
    void cancelPending() { m_requests = scope(); }

    void openProgramme(int k)
    {
        AuditionInfo next = m_info;
        next.whatScreen = auditionScreen::audition;
        next.index = k;
        screenManager(next);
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
        m_channel->removeOverlay();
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
        m_channel->removeOverlay();
        cancelPending();
        m_channel->stop();
        swallowTouches(*this);
        animate(*this, { .x = hiddenX, .time = closeMs, .easing = Easing::inOutQuad, .onComplete = [this] { context.director->closePopup(); } });
    }

    AuditionInfo m_info;
    Lifetime m_requests = scope();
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
    Restartable<TransitionHandle> m_slideChannel, m_slideProgramme;

    // The day the pages show (none: the store had no list for it).
    std::optional<ProgrammeList> m_day;
    std::optional<audition::ChannelPage> m_channel;
    std::optional<audition::ProgrammePage> m_programme;
};

}

std::unique_ptr<View> newAudition(AppContext& context, const Value& params)
{
    return std::make_unique<Audition>(context, params);
}

}
