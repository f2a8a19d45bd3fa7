/*
 * Turns typing into the phone's native text field and taps on a small d-pad into keys for the box,
 * all handed to customs::sendRemoteKey. The constructor lays everything out with the field hidden;
 * autoStart then attaches the taps, and nativeEffectFinished shows the field and gives it the
 * focus. Typed changes arrive in onInput and taps in pressKey. Closing takes the focus away first,
 * then removes the field, and asks the director to close the popup last.
 */
#include "app/scenes/popups/keyboard.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/customs/remote_pad.h"
#include "engine/Engine.h"

#include <algorithm>

namespace kalvo::popups {

using namespace engine;

namespace {

constexpr double barMargin = 40;
constexpr double barHeight = 40;
constexpr double barAboveBottom = 240;
constexpr double barAboveBottomAndroid = 250;
constexpr double fieldFontSize = 20;
constexpr double okAboveBar = 140;
constexpr double verticalStep = 70;
constexpr double sideStep = 80;
constexpr double petalHeight = 90;
// Comes to 70 + 90 / 2 = 115 at full size. The scale factor is applied later, when the keys are
// placed.
constexpr double reach = verticalStep + petalHeight / 2; // from ok to the far edge of up or down
constexpr double grownScale = 1.2;
constexpr double scaleMs = 100;
constexpr double closeKeyInset = 50;
constexpr double closeKeyBelowBar = 25;

// Removes the last character, however many bytes it takes.
void dropLastCharacter(std::string& text)
{
    // On an empty string, size() - 1 would wrap round to the largest size_t.
    if (text.empty())
        return;
    size_t end = text.size() - 1;
    // In UTF-8 a byte whose top bits are 10 continues a character, so the loop steps back to the
    // lead byte. For the bytes 61 C3 A9 ("aé"), end goes from 2 to 1 and the erase leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
}

class Keyboard final : public View {
public:
    explicit Keyboard(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        const double w = display.contentWidth();
        const double h = display.contentHeight();
        const double middle = display.centerX();
        const bool android = context.settings.isAndroid();
        const double statusBar = context.settings.statusBarHeight;

        auto& background = display.newRect(*this, middle, display.centerY(), w, h);
        background.setFillColor(235 / 255.0, 235 / 255.0, 235 / 255.0);
        const double barY = h - (android ? barAboveBottomAndroid : barAboveBottom);
        const double barWidth = w - barMargin;
        auto& bar = display.newRect(*this, middle, barY, barWidth, barHeight);
        bar.setFillColor(205 / 255.0, 215 / 255.0, 228 / 255.0);
        ScaledTextField scaled = newScaledTextField(context, this, middle + 20, barY, barWidth - 60, fieldFontSize);
        // Held weakly because removeField() can run twice, from close() and again from autoClean.
        m_field = Weak<TextField>(scaled.field);
        scaled.field.hasBackground = false;
        scaled.field.isVisible = false;
        scaled.field.userInput = guard([this](const TextInputEvent& event) { onInput(event); });

        // The d-pad stays between the status bar and the input bar, shrunk where they are closer.
        const double fieldTop = scaled.field.y - scaled.field.height / 2;
        // A taller status bar lowers the wanted centre of ok by the same amount: with barY 240 and
        // a status bar of 20 it is 240 - (140 - 20) = 120. The lower limit is the higher of the
        // bar's and the field's top edges. A full-size pad needs 2 * 115 = 230 between the two
        // limits.
        const auto [okY, f] = customs::fitPad(barY - (okAboveBar - statusBar), reach, reach, statusBar, std::min(barY - barHeight / 2, fieldTop));
        addKey("delete", "art/remote/abc/key-10.png", 60, 60, 40, barY);
        addKey("ok", "art/remote/multi/klawiatura-ok-center.png", 50 * f, 50 * f, middle, okY);
        // Size and offset share the factor f, so the petals keep their arrangement at any scale.
        // Their rectangles overlap at the corners (at f = 1, up and right share x 25 to 45 and y
        // -45 to -25 from ok), hence a hit shape built from the same offset.
        auto petal = [&](const char* name, const char* picture, double width, double dx, double dy) {
            addKey(name, picture, width * f, petalHeight * f, middle + dx * f, okY + dy * f).hitShape = customs::petalShape(dx * f, dy * f);
        };
        petal("up", "art/remote/multi/top120_v2.png", 90, 0, -verticalStep);
        petal("down", "art/remote/multi/bottom120_v2.png", 90, 0, verticalStep);
        petal("right", "art/remote/multi/right120_v2.png", 110, sideStep, 0);
        petal("left", "art/remote/multi/left120_v2.png", 110, -sideStep, 0);
        // On the row of down, its top under the left key's corner: it takes the touches below it.
        const double backY = okY + verticalStep * f;
        const double leftBottom = okY + petalHeight / 2 * f;
        // The edge is measured from the key's centre and comes to (45 - 70) * f = -25 * f. At f =
        // 1 that cuts 2.5 off the top of the 55 high picture, and a smaller f cuts more.
        addKey("back", "art/remote/back-icon.png", 80, 55, 10 + 40, backY).hitShape = [edge = leftBottom - backY](engine::Point p) { return p.y >= edge; };
        m_close = &display.newImageRect(*this, "art/help-close.png", 80, 40);
        m_close->x = android ? w - closeKeyInset : closeKeyInset;
        m_close->y = statusBar + closeKeyBelowBar;
        m_close->setFillColor(0.3, 0.3, 0.3);
        m_close->name = "close";

        on(hook::autoStart, [this] { start(); });
        on(hook::nativeEffectFinished, [this] { showField(); });
        on(hook::closeScene, [this] { close(); });
        // Covers the popup being taken down without close().
        on(hook::autoClean, [this] { removeField(); });
    }

private:
    Image& addKey(const char* name, const char* picture, double width, double height, double x, double y)
    {
        auto& key = context.engine.display().newImageRect(*this, picture, width, height);
        key.x = x;
        key.y = y;
        key.name = name;
        m_keys.push_back(&key);
        return key;
    }

    void start()
    {
        // The pad's keys get their taps only now, so a touch before autoStart sends nothing. The
        // close key is not in m_keys and needs a listener of its own.
        for (Image* key : m_keys)
            key->tapListener = [this, key](TapEvent&) { return pressKey(*key); };
        m_close->tapListener = [this](TapEvent&) {
            dropKeyboard();
            close();
            return true;
        };
        context.analytics.logEvent("Enter: Remote_Abc_Keyboard");
    }

    bool pressKey(Image& key)
    {
        // The second animation waits out the first through its delay: the key grows to 1.2 in 100
        // ms and is back at 1 after 200 ms.
        animate(key, { .xScale = grownScale, .yScale = grownScale, .time = scaleMs });
        animate(key, { .xScale = 1, .yScale = 1, .time = scaleMs, .delay = scaleMs });
        customs::sendRemoteKey(*this, key.name);
        if (key.name == "delete") {
            // Only mirrors the box; a text set here reports no change, so sends nothing more.
            if (TextField* field = m_field.get()) {
                std::string text = field->text();
                dropLastCharacter(text);
                field->setText(std::move(text));
            }
        }
        return true;
    }

    void onInput(const TextInputEvent& event)
    {
        // An editing report without new characters counts as a deletion, and a single space has a
        // key name of its own. Other text goes out as it came, so several characters entered in
        // one change are passed on in one call.
        switch (event.phase) {
        case TextInputEvent::Phase::editing:
            if (event.newCharacters.empty())
                customs::sendRemoteKey(*this, "delete");
            else if (event.newCharacters == " ")
                customs::sendRemoteKey(*this, "KEY_SPACE");
            else
                customs::sendRemoteKey(*this, event.newCharacters);
            break;
        case TextInputEvent::Phase::submitted:
            // Sent before close(), which may remove this popup.
            customs::sendRemoteKey(*this, "ok");
            dropKeyboard();
            close();
            break;
        case TextInputEvent::Phase::began:
        case TextInputEvent::Phase::ended:
            break;
        }
    }

    void showField()
    {
        // The field is already gone if the popup was closed before its opening effect ended.
        if (TextField* field = m_field.get()) {
            field->isVisible = true;
            context.engine.native().setKeyboardFocus(field);
        }
    }

    void dropKeyboard()
    {
        auto& native = context.engine.native();
        // Takes the focus away only when this popup's field holds it, so another field's keyboard
        // stays up.
        if (TextField* field = m_field.get(); field && native.keyboardFocus() == field)
            native.setKeyboardFocus(nullptr);
    }

    void removeField()
    {
        // Must come before removeSelf(), as dropKeyboard() needs the field to compare it with the
        // focused one.
        dropKeyboard();
        if (TextField* field = m_field.get())
            field->removeSelf();
    }

    void close()
    {
        removeField();
        // Last: the scene manager may remove this popup at once.
        context.director->closePopup();
    }

    Weak<TextField> m_field;
    // The keys that send something to the box, in the order they were added; start() walks them.
    std::vector<Image*> m_keys;
    Image* m_close = nullptr;
};

}

std::unique_ptr<View> newKeyboard(AppContext& context, const Value&)
{
    return std::make_unique<Keyboard>(context);
}

}
