/*
 * Shows a list of option rows over a backdrop and reports the chosen one. The constructor only
 * reads the parameters and makes the backdrop and an empty group; autoStart then builds the rows,
 * whose total size decides how the sheet is placed and, off iOS, whether it scrolls. Releasing a
 * row or the backdrop leads to closeScene, which animates the sheet away and passes the result to
 * the director when that animation completes. autoClean detaches the backdrop's listeners and
 * removes the scroll container.
 */
#include "app/scenes/customs/native_options.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/backdrop.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"
#include "app/settings/native_options.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double slideMs = 400;
// Shorter than slideMs, so the screen is bright again before the sheet's slide ends and the view
// is destroyed.
constexpr double backdropFadeOutMs = 300;
constexpr double popMs = 100;
constexpr double darkened = 0.5;
constexpr double poppedScale = 0.9;
constexpr double cornerRadius = 2;
constexpr double shadowRadius = 4;
constexpr double shadowOutline = 10;
const Color pressedGrey { 0.7f, 0.7f, 0.7f, 1 };

class NativeOptionsSheet final : public View {
public:
    NativeOptionsSheet(AppContext& context, const Value& params)
        : View(context)
    {
        // If params is no object or data is no array, the item list stays empty and the sheet
        // opens without rows.
        if (params.is_object()) {
            if (auto data = params.find("data"); data != params.end() && data->is_array())
                m_items = *data;
        }
        m_xPos = member<double>(params, "xPos");
        m_yPos = member<double>(params, "yPos");

        auto& display = context.engine.display();
        // Fully transparent, it still takes the touches that land beside the sheet.
        m_backdrop = &newBackdrop(display, *this, { .onRelease = [this] { closeScene({}); } });
        m_sheet = &display.newGroup(*this);

        on(hook::autoStart, [this] { start(); });
        on(hook::closeScene, [this](const Value& result) -> Value { return closeScene(result); });
        on(hook::autoClean, [this] { clean(); });
    }

private:
    // The mask and face are children of the button and move with it. The colour is kept so that
    // paint can restore it after a press.
    struct Row {
        Button* button = nullptr;
        Rect* mask = nullptr;
        RoundedRect* face = nullptr;
        Color color;
    };

    void start()
    {
        // Must come first: both ways of opening place the sheet by m_width and m_height, which are
        // zero until the rows exist.
        buildRows();
        if (context.helper.isIos())
            openIos();
        else
            openAndroid();
    }

    // Each row goes above the one before it, towards negative y: two rows 50 high get the centres
    // -25 and -75, and m_height becomes 100. The widest row sets m_width.
    void buildRows()
    {
        const auto& styles = settings::nativeOptions();
        const size_t count = m_items.size();
        double top = 0; // rows stack upwards from the sheet's origin
        for (size_t i = 0; i < count; ++i) {
            const Value& item = m_items[i];
            const std::string styleKey = member<std::string>(item, "style").value_or("");
            const settings::OptionRowStyle* found = styles.find(styleKey);
            // A missing or unknown style gives a default row style instead of dropping the item,
            // so rows and items keep the same indices.
            const settings::OptionRowStyle style = found ? *found : settings::OptionRowStyle {};
            // An iOS sheet spans the screen as the phone's own does, also where it is wider than
            // the style's row.
            const double width = context.helper.isIos() ? std::max(style.bg.width, context.engine.display().contentWidth()) : style.bg.width;
            const double height = style.bg.height;
            top -= height;
            m_width = std::max(m_width, width);

            Row row;
            row.color = toColor(style.bg.color);
            row.button = &newButton(context, m_sheet, 0, top + height / 2, width, height, { .rectColor = { 0, 0, 0, 0 }, .touchEffect = TouchEffect::none });
            // The square mask hides the rounded corners where rows meet; the bottom row keeps its
            // bottom corners round, the top row its top corners.
            const bool first = i == 0;
            const bool last = i + 1 == count && count > 1;
            // For rows 50 high, measured from the row's centre, the first row's mask spans -26 to
            // 22, the last one's -22 to 26 and a middle one's -26 to 26. It overlaps a neighbour
            // by 1 and stops 3 short of an edge that stays round. A lone row counts as first only.
            const double maskHeight = first || last ? height - 2 : height + 2;
            const double maskY = first ? -2 : last ? 2 : 0;
            auto& display = context.engine.display();
            row.mask = &display.newRect(*row.button, 0, maskY, width + 1, maskHeight);
            // It reaches into the neighbouring rows, whose touches stay theirs.
            row.mask->hitShape = [](Point) { return false; };
            row.face = &display.newRoundedRect(*row.button, 0, 0, width, height, cornerRadius);
            row.face->strokeWidth = 1;
            paint(row, false);
            addText(*row.button, item, style, width);

            // The handlers keep an index, not a reference, because m_rows may move its elements
            // while later rows are added.
            const size_t index = m_rows.size();
            row.button->touchIn = [this, index](Button& button) {
                // Neighbouring masks reach over this row's edges and would cut into the grey if it
                // stayed behind them.
                button.toFront();
                paint(m_rows[index], true);
            };
            row.button->touchOut = [this, index](Button&) { paint(m_rows[index], false); };
            row.button->enable("touch", ButtonPhase::release, [this, i](const ButtonEvent&) { choose(i); });
            m_rows.push_back(row);
        }
        m_height = -top;
    }

    // The row's own colour, its outline fading out towards the bottom, or grey while pressed.
    static void paint(const Row& row, bool pressed)
    {
        const Color color = pressed ? pressedGrey : row.color;
        Color clear = color;
        clear.a = 0;
        row.mask->fill = color;
        row.face->fill = color;
        row.face->strokeGradient = VerticalGradient { color, pressed ? color : clear };
    }

    // An item's own visibleName wins; only without one is the catalogue asked, so the name "share"
    // is looked up as "options_share". Without a usable style or text a warning is printed and the
    // row stays blank, but it can still be chosen.
    void addText(Button& button, const Value& item, const settings::OptionRowStyle& style, double width)
    {
        const std::string name = member<std::string>(item, "name").value_or("");
        std::optional<std::string> text = member<std::string>(item, "visibleName");
        if (!text) {
            if (auto catalogued = context.strings.find("options_" + name))
                text = std::string(*catalogued);
        }
        const TextStyle* css = style.text.css ? context.css.find(*style.text.css) : nullptr;
        if (!style.text.isActive || !css) {
            context.print({ "WARNING: No CSS defined for this button. Button name:", name });
            return;
        }
        if (!text) {
            context.print({ "WARNING: No string defined for this button. Button name:", name });
            return;
        }
        const std::string& alignX = style.text.alignHorizontal;
        // Measured from the row's centre: with width 300 and padding 10, left gives -140 and right
        // gives 140. Other alignments give 0 and ignore the padding.
        const double x = alignX == "left" ? -width / 2 + style.text.padding : alignX == "right" ? width / 2 - style.text.padding : 0;
        auto& label = newText(context, &button, *text, x, 0, *css, alignX, style.text.alignVertical);
        label.alpha = style.text.alpha;
    }

    // The sheet's y is its bottom edge, so at h + m_height its top edge just touches the bottom of
    // the screen, and at h it stands fully in view. xPos and yPos play no part here.
    void openIos()
    {
        auto& display = context.engine.display();
        const double h = display.contentHeight();
        m_sheet->x = display.centerX();
        m_sheet->y = h + m_height; // just below the screen
        animate(*m_sheet, { .y = h, .time = slideMs, .easing = Easing::inOutQuad });
        animate(*m_backdrop, { .alpha = darkened, .time = slideMs, .easing = Easing::inOutQuad });
    }

    void openAndroid()
    {
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        const double h = display.contentHeight();
        // The top edge of a scrolling menu, but the bottom edge of a short one. Without yPos, a
        // menu 150 high on a screen 480 high gets 240 + 37.5, rounded to 278 further down.
        double y = m_yPos.value_or(h / 2 + m_height / 4);
        double left = display.centerX() - m_width / 2;
        if (m_xPos) {
            left = *m_xPos;
            if (left + m_width > w)
                left = *m_xPos - m_width; // its right edge at xPos instead
        }

        if (m_height > h / 2) {
            // The container is h / 2 high. With h at 480, one starting at 340 would end at 580, so
            // it moves up by its own height to 100.
            if (y + h / 2 > h)
                y -= h / 2;
            left = std::round(left);
            addShadow(left + m_width / 2, y + (h / 2 + 1) / 2, m_width - 2, h / 2 + 1);
            auto& scroll = context.engine.native().newScrollContainer(*this, left, y, m_width, h / 2);
            scroll.setScrollHeight(m_height);
            scroll.content().insert(*m_sheet);
            // Positions in the container count from its top left corner, while the sheet's origin
            // is at the rows' centre and bottom.
            m_sheet->x = m_width / 2;
            m_sheet->y = m_height; // the top row at the container's top
            m_scroll = Weak<ScrollContainer>(scroll);
            for (Row& row : m_rows) {
                // Lets a row hand its touch to the container, so that a drag begun on a row can
                // scroll the list. If the container is gone, it returns false.
                row.button->takeFocusToObject = [this](const TouchEvent& event) {
                    ScrollContainer* container = m_scroll.get();
                    if (!container)
                        return false;
                    container->takeFocus(event);
                    return true;
                };
            }
            scroll.alpha = 0;
            m_sheet->alpha = 0;
            animate(scroll, { .alpha = 1, .time = popMs, .easing = Easing::inOutQuad });
            animate(*m_sheet, { .alpha = 1, .time = popMs, .easing = Easing::inOutQuad });
            return;
        }

        // Opens downwards from yPos if that fits, otherwise upwards from it. On a screen 480 high
        // with a menu 150 high, yPos 300 puts the bottom at 450; yPos 400 would need 550, so the
        // bottom is 400 itself.
        const double bottom = std::round(m_yPos && *m_yPos + m_height <= h ? *m_yPos + m_height : y);
        left = std::round(left);
        m_sheet->x = left + m_width / 2;
        m_sheet->y = bottom;
        addShadow(m_sheet->x, bottom + 2 - (m_height + 1) / 2, m_width - 4, m_height + 1);
        // The shadow was added after the sheet and would otherwise be drawn over it.
        m_sheet->toFront();
        for (DisplayObject* popping : { static_cast<DisplayObject*>(m_sheet), static_cast<DisplayObject*>(m_shadow) }) {
            popping->xScale = popping->yScale = poppedScale;
            popping->alpha = 0;
            animate(*popping, { .xScale = 1, .yScale = 1, .alpha = 1, .time = popMs, .easing = Easing::inOutQuad });
        }
    }

    void addShadow(double x, double y, double width, double height)
    {
        auto& shadow = context.engine.display().newRoundedRect(*this, x, y, width, height, shadowRadius);
        shadow.fill = Color { 0, 0, 0, 0 };
        shadow.strokeWidth = shadowOutline;
        shadow.strokeGradient = VerticalGradient { { 0, 0, 0, 0.8f }, { 0, 0, 0, 0 } };
        m_shadow = &shadow;
    }

    void choose(size_t index)
    {
        if (index >= m_items.size())
            return;
        const Value& item = m_items[index];
        Value result = Value::object();
        if (auto name = member<std::string>(item, "name"))
            result["itemName"] = *name;
        // Missing and null data are treated alike: the result then has no data field.
        if (auto data = item.find("data"); data != item.end() && !data->is_null())
            result["data"] = *data;
        closeScene(result);
    }

    Value closeScene(const Value& result)
    {
        // Only the first call counts: a second tap during the animation can neither replace the
        // result nor destroy the view twice.
        if (m_closing)
            return true;
        m_closing = true;
        Value chosen = result.is_object() ? result : Value::object();
        // Goes to the sheet's own animation in each branch, so it runs once. It owns its copy of
        // the result, since the caller's may be gone by then.
        auto finish = [this, chosen = std::move(chosen)] {
            // The scene manager calls the builder back with the result and removes this view.
            context.director->destroyCustom(customId::nativeOptions, chosen);
        };
        auto& display = context.engine.display();
        if (context.helper.isIos()) {
            animate(*m_sheet, { .y = display.contentHeight() + m_height, .time = slideMs, .easing = Easing::inOutQuad, .onComplete = std::move(finish) });
            animate(*m_backdrop, { .alpha = 0, .time = backdropFadeOutMs, .easing = Easing::inOutQuad });
        } else if (ScrollContainer* scroll = m_scroll.get()) {
            animate(*scroll, { .alpha = 0, .time = popMs, .easing = Easing::inOutQuad });
            animate(*m_sheet, { .alpha = 0, .time = popMs, .easing = Easing::inOutQuad, .onComplete = std::move(finish) });
        } else {
            animate(*m_sheet, { .xScale = poppedScale, .yScale = poppedScale, .alpha = 0, .time = popMs, .easing = Easing::inOutQuad, .onComplete = std::move(finish) });
            if (m_shadow)
                animate(*m_shadow, { .alpha = 0, .time = popMs, .easing = Easing::inOutQuad });
        }
        return true; // the touch that closed the sheet is handled
    }

    void clean()
    {
        // Makes a late closeScene do nothing while the view is being taken down.
        m_closing = true;
        m_backdrop->touchListener = nullptr;
        m_backdrop->tapListener = nullptr;
        if (ScrollContainer* scroll = m_scroll.get())
            scroll->removeSelf();
        m_scroll.reset();
    }

    Value m_items = Value::array();
    std::optional<double> m_xPos, m_yPos;
    Rect* m_backdrop = nullptr;
    Group* m_sheet = nullptr; // its origin: the bottom edge of the first row, at the rows' centre
    RoundedRect* m_shadow = nullptr;
    // Set only when the menu scrolls, which is how closeScene picks its animation. Weak, so it
    // reads as null once the container is gone.
    Weak<ScrollContainer> m_scroll;
    std::vector<Row> m_rows;
    double m_width = 0;
    double m_height = 0;
    bool m_closing = false;
};

}

std::unique_ptr<View> newNativeOptions(AppContext& context, const Value& params)
{
    return std::make_unique<NativeOptionsSheet>(context, params);
}

}
