#include "app/scenes/popups/instruction.h"

#include "app/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double darkness = 0.8;
constexpr double closeFromEdge = 62;
constexpr double closeBelowBar = 20;
constexpr double slideInDelayMs = 300;
constexpr double slideInMs = 600;
constexpr double slideOutMs = 300;
constexpr double outline = 2;
constexpr double circleSize = 22;

class Instruction final : public View {
public:
    Instruction(AppContext& context, const Value& params)
        : View(context)
    {
        auto& display = context.engine.display();
        m_w = display.contentWidth();
        m_h = display.contentHeight();
        m_s = context.settings.statusBarHeight;
        m_group = &display.newGroup(*this);
        m_dark = &display.newRect(*m_group, m_w / 2, m_h / 2, m_w, m_h);
        m_dark->setFillColor(0, 0, 0, darkness);
        m_close = &display.newImageRect(*m_group, "art/help-close.png", 80, 40);
        m_close->x = closeFromEdge;
        m_close->y = m_s + closeBelowBar;
        const std::string whatScreen = member<std::string>(params, "whatScreen").value_or("");
        if (whatScreen == instructionScreen::remote)
            picture("art/instruction/help-volume-chanel.png", 190, 250, m_w / 2, m_h / 2);
        else if (whatScreen == instructionScreen::epg)
            epg();
        else if (whatScreen == instructionScreen::grid)
            grid();
        else if (whatScreen == instructionScreen::options)
            options();
        m_group->y = m_h;

        on(hook::autoStart, [this] { start(); });
        on(hook::closeScene, [this] { closeScene(); });
        on(hook::autoClean, [] {});
        on(hook::pause, [] {});
        on(hook::resume, [] {});
    }

private:
    Image& picture(const std::string& file, double width, double height, double x, double y)
    {
        auto& image = context.engine.display().newImageRect(*m_group, file, width, height);
        image.x = x;
        image.y = y;
        return image;
    }

    Rect& frame(double x, double y, double width, double height)
    {
        auto& rect = context.engine.display().newRect(*m_group, x, y, width, height);
        rect.setFillColor(0, 0, 0, 0);
        rect.strokeWidth = outline;
        rect.setStrokeColor(1, 1, 1);
        return rect;
    }

    void epg()
    {
        picture("art/instruction/help-program-list.png", 200, 70, m_w / 2, 100);
        picture("art/instruction/help-chanel-list.png", 70, 200, 20 + 35, m_h / 2);
    }

    void grid()
    {
        const double width = m_w / 2 - 2;
        const double height = 74;
        const double x = m_w / 4;
        const double y = m_s + 212;
        frame(x, y, width, height);
        picture("art/img_circle.png", circleSize, circleSize, x, y);
        newTextMulti(context, m_group, std::string(context.strings["instruction_grid"]), m_w / 2, y - height / 2 - 30, m_w - 80, 0, context.css["tutorial"], "center", "bottom");
    }

    void options()
    {
        const double width = m_w / 2 - 4;
        const double height = 55;
        const double y = m_s + 110;
        const char* texts[] = { "instruction_options_1", "instruction_options_2" };
        const double xs[] = { m_w / 4, 3 * m_w / 4 };
        for (int i = 0; i < 2; ++i) {
            frame(xs[i], y, width, height);
            newTextMulti(context, m_group, std::string(context.strings[texts[i]]), xs[i], y, width - 12, 0, context.css["tutorial_small"], "center", "center");
        }
        auto& circle = picture("art/img_circle.png", circleSize, circleSize, m_w - 40, m_s + 170);
        newText(context, m_group, std::string(context.strings["instruction_options_3"]), circle.x - circleSize / 2 - 6, circle.y, context.css["tutorial"], "right", "center");
    }

    void start()
    {
        m_dark->touchListener = [this](TouchEvent& event) {
            if (event.phase == TouchPhase::began)
                closeScene();
            return true;
        };
        m_dark->tapListener = [](TapEvent&) { return true; };
        if (context.settings.isAndroid())
            m_close->x = m_w - closeFromEdge;
        m_move = animate(*m_group, { .y = 0, .time = slideInMs, .delay = slideInDelayMs, .easing = Easing::inOutQuad });
    }

    void closeScene()
    {
        m_dark->touchListener = [](TouchEvent&) { return true; };
        // Again from where it is when the back key comes during the slide out.
        m_move.cancel();
        m_move = animate(*m_group, { .y = m_h, .time = slideOutMs, .easing = Easing::inOutQuad, .onComplete = [this] { context.director->closePopup(); } });
    }

    double m_w = 0, m_h = 0, m_s = 0;
    Group* m_group = nullptr;
    Rect* m_dark = nullptr;
    Image* m_close = nullptr;
    TransitionHandle m_move;
};

}

std::unique_ptr<View> newInstruction(AppContext& context, const Value& params)
{
    return std::make_unique<Instruction>(context, params);
}

void openInstruction(Director& director, std::string_view whatScreen, Callback closed)
{
    director.openPopup({ .moduleName = module::instruction, .params = { { "whatScreen", whatScreen } }, .callback = std::move(closed) });
}

}
