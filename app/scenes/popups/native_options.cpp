/*
 * Shows a sheet of option rows over a darkened screen and hands the chosen name to whoever opened
 * it. The constructor only collects the names and makes the backdrop; the rows are built on
 * autoStart, just before the opening animation, because the iOS slide depends on their total
 * height. A row, the backdrop and closeScene all end in close(), which plays the opening
 * animation's counterpart and closes the popup when that is over.
 */
#include "app/scenes/popups/native_options.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/backdrop.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "engine/Engine.h"

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double rowHeight = 50;
constexpr double androidNarrowing = 50;
constexpr double iconSize = 50;
constexpr double iconLeft = 5;
constexpr double textLeft = 80;
constexpr double androidBelowMiddle = 80;
constexpr double slideMs = 400;
constexpr double popMs = 100;
constexpr double darkened = 0.5;
constexpr double poppedScale = 0.9;
constexpr double touchedAlpha = 0.95;

class NativeOptionsPopup final : public View {
public:
    NativeOptionsPopup(AppContext& context, const Value& params)
        : View(context)
        , m_ios(!context.settings.isAndroid())
    {
        // Entries that are not strings are skipped without notice. An empty array does not bring
        // back the defaults: the sheet then has no rows, and only the backdrop or closeScene ends
        // it.
        if (params.is_array()) {
            for (auto& name : params) {
                if (name.is_string())
                    m_names.push_back(name.get<std::string>());
            }
        } else {
            m_names = { "cancel", "edit", "delete" };
        }

        auto& display = context.engine.display();
        m_backdrop = &newBackdrop(display, *this, { .onRelease = [this] { close(std::nullopt); } });
        m_rows = &display.newGroup(*this);

        on(hook::autoStart, [this] { open(); });
        on(hook::closeScene, [this](const Value& choice) {
            close(member<std::string>(choice, "itemName"));
            // Answers true even when an earlier close is already running and this one does
            // nothing.
            return Value(true);
        });
    }

private:
    void buildRows()
    {
        auto& display = context.engine.display();
        const double contentWidth = display.contentWidth();
        const double width = m_ios ? contentWidth : contentWidth - androidNarrowing;
        const TextStyle textStyle = context.css["options_text"];
        double top = 0; // the rows stack upwards from the group's origin, the first at the bottom
        for (const std::string& name : m_names) {
            top -= rowHeight;
            auto& row = display.newGroup(*m_rows);
            // A row's own origin is its centre, so the first three rows sit at -25, -75 and -125.
            row.y = top + rowHeight / 2;
            auto& extent = display.newRect(row, 0, 0, width, rowHeight);
            extent.isVisible = false;
            extent.isHitTestable = true;
            auto& background = display.newRect(row, 0, 0, width, rowHeight);
            background.setFillColor(1, 1, 1, 1);
            auto& icon = display.newImageRect(row, "art/options/stb_" + name + ".png", iconSize, iconSize);
            // Counted from the row's centre: at a width of 320 the icon's centre is at -160 + 5 +
            // 25 = -130, and the text starts at -160 + 80 = -80.
            icon.x = -width / 2 + iconLeft + iconSize / 2;
            const std::string text(context.strings.find("options_" + name).value_or("..."));
            newText(context, &row, text, -width / 2 + textLeft, 0, textStyle, "left", "center");
            if (name == "cancel") {
                // Lies just inside the upper edge of the cancel row (y from -25 to -24), so the
                // row stacked above does not cover it. It takes the full content width, which on
                // Android is 50 more than the row.
                auto& separator = display.newRect(row, 0, -rowHeight / 2 + 0.5, contentWidth, 1);
                separator.setFillColor(0, 0, 0, 0.1);
            }
            row.touchListener = [this, &row, name](TouchEvent& event) {
                // While the sheet is animating away its rows still consume touches but no longer
                // act on them.
                if (m_closing)
                    return true;
                if (event.phase == TouchPhase::began)
                    row.alpha = touchedAlpha;
                else if (event.phase == TouchPhase::ended)
                    close(name);
                return true;
            };
        }
        // Three rows leave top at -150, which makes the height 150.
        m_height = -top;
    }

    void open()
    {
        buildRows();
        auto& display = context.engine.display();
        const double h = display.contentHeight();
        m_rows->x = display.centerX();
        if (m_ios) {
            // The group's origin is its bottom edge, so it starts one sheet height too low: with h
            // = 480 and three rows it moves from 630, where the top row's upper edge is just at
            // 480, up to 480.
            m_rows->y = h + m_height;
            animate(*m_rows, { .y = h, .time = slideMs, .easing = Easing::inOutQuad });
            animate(*m_backdrop, { .alpha = darkened, .time = slideMs, .easing = Easing::inOutQuad });
            return;
        }
        // This places the bottom edge of the sheet, so three rows reach from 70 above the middle
        // to 80 below it.
        m_rows->y = display.centerY() + androidBelowMiddle;
        m_rows->xScale = m_rows->yScale = poppedScale;
        m_rows->alpha = 0;
        animate(*m_rows, { .xScale = 1, .yScale = 1, .alpha = 1, .time = popMs, .easing = Easing::inOutQuad });
        animate(*m_backdrop, { .alpha = darkened, .time = popMs, .easing = Easing::inOutQuad });
    }

    void close(std::optional<std::string> choice)
    {
        if (m_closing)
            return;
        // Set before the animations start, so a second touch or closeScene can neither replace the
        // first choice nor close the popup twice.
        m_closing = true;
        swallowTouches(*m_backdrop);
        // The choice travels inside the callback because it is needed only when the animation has
        // ended.
        auto finish = [this, choice = std::move(choice)] {
            // The scene manager hands the name to the opener once the popup is gone. Itself only:
            // another popup may have opened above it meanwhile.
            context.director->closePopup(*this, choice ? std::optional<Value>(*choice) : std::nullopt);
        };
        // Both animations last equally long, and only the one on the rows carries the callback, so
        // it runs once for each close.
        if (m_ios) {
            animate(*m_backdrop, { .alpha = 0, .time = slideMs, .easing = Easing::inOutQuad });
            animate(*m_rows, { .y = context.engine.display().contentHeight() + m_height, .time = slideMs, .easing = Easing::inOutQuad, .onComplete = std::move(finish) });
            return;
        }
        animate(*m_backdrop, { .alpha = 0, .time = popMs, .easing = Easing::inOutQuad });
        animate(*m_rows, { .xScale = poppedScale, .yScale = poppedScale, .alpha = 0, .time = popMs, .easing = Easing::inOutQuad, .onComplete = std::move(finish) });
    }

    const bool m_ios;
    std::vector<std::string> m_names;
    Rect* m_backdrop = nullptr;
    Group* m_rows = nullptr;
    // Total height of the rows, set by buildRows() and used by both iOS slides.
    double m_height = 0;
    bool m_closing = false;
};

}

std::unique_ptr<View> newNativeOptions(AppContext& context, const Value& params)
{
    return std::make_unique<NativeOptionsPopup>(context, params);
}

}
