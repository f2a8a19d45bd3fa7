#include "app/scenes/popups/instruction.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"
#include "engine/Engine.h"

#include <algorithm>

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

// Where the options popup has its controls: the close key 40 from the edge and 20 below the
// status bar, the scan and address buttons (110 x 30) 84 either side of the middle and 20 above
// the end of its 110-high header, and the sound switch 40 from the right on the first row of its
// list (56 high, 1 below the header).
constexpr double optionsCloseFromEdge = 40;
constexpr double optionsButtonFromMiddle = 84;
constexpr double optionsButtonsBelowBar = 90;
constexpr double optionsSwitchFromRight = 40;
constexpr double optionsSwitchBelowBar = 139;
constexpr double optionsFrameHeight = 55;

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
        const std::string whatScreen = member<std::string>(params, "whatScreen").value_or("");
        // Over the options popup the picture lies on the popup's own close key.
        m_closeFromEdge = whatScreen == instructionScreen::options ? optionsCloseFromEdge : closeFromEdge;
        m_close = &display.newImageRect(*m_group, "art/help-close.png", 80, 40);
        m_close->x = m_closeFromEdge;
        m_close->y = m_s + closeBelowBar;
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

    // Frames on the scan and address buttons, each centred on its button and as wide as the
    // room to the screen's edge and to the middle allows; the touch point on the sound switch.
    void options()
    {
        const double width = 2 * (std::min(m_w / 2 - optionsButtonFromMiddle, optionsButtonFromMiddle) - 2);
        const double y = m_s + optionsButtonsBelowBar;
        const char* texts[] = { "instruction_options_1", "instruction_options_2" };
        const double xs[] = { m_w / 2 - optionsButtonFromMiddle, m_w / 2 + optionsButtonFromMiddle };
        for (int i = 0; i < 2; ++i) {
            frame(xs[i], y, width, optionsFrameHeight);
            newTextMulti(context, m_group, std::string(context.strings[texts[i]]), xs[i], y, width - 12, 0, context.css["tutorial_small"], "center", "center");
        }
        auto& circle = picture("art/img_circle.png", circleSize, circleSize, m_w - optionsSwitchFromRight, m_s + optionsSwitchBelowBar);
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
            m_close->x = m_w - m_closeFromEdge;
        m_move = animate(*m_group, { .y = 0, .time = slideInMs, .delay = slideInDelayMs, .easing = Easing::inOutQuad });
    }

    void closeScene()
    {
        m_dark->touchListener = [](TouchEvent&) { return true; };
        // Again from where it is when the back key comes during the slide out. Itself only:
        // another popup may have opened above it meanwhile.
        m_move = animate(*m_group, { .y = m_h, .time = slideOutMs, .easing = Easing::inOutQuad, .onComplete = [this] { context.director->closePopup(*this); } });
    }

    double m_w = 0, m_h = 0, m_s = 0;
    double m_closeFromEdge = closeFromEdge;
    Group* m_group = nullptr;
    Rect* m_dark = nullptr;
    Image* m_close = nullptr;
    Restartable<TransitionHandle> m_move;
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
