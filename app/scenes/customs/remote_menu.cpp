/*
 * Builds the remote's fixed keys and keeps the toggle pictures and the volume bar in step with
 * what the box answers. The constructor lays out the pictures; autoStart then attaches the touch
 * listeners and asks for the first state. Touches send keys through sendRemoteKey, and for
 * standby, mute and volume the reply sets off a fresh query, so the settled state comes from the
 * box and not from counting presses. The resume and readVolume operations enter the same queries
 * from outside. A touch belongs to its key through the stage's focus, held by touch id from its
 * start to its end.
 */
#include "app/scenes/customs/remote_menu.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/scenes/customs/remote_pad.h"
#include "app/scenes/customs/subMenu_remote.h"
#include "engine/Engine.h"

#include <array>
#include <cmath>

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double stripTop = 100 - 3;
constexpr double stripHeight = 55;
constexpr double panelHeight = 106;
constexpr double coloursBelowCentre = 28;
constexpr double rowAboveCentre = 26;
// Offsets from the screen's middle, shared by the toggles, the colour keys and, with the first
// entry, the back key, so that they stand in columns. The name arrays below are indexed together
// with this one and must not outgrow it.
constexpr std::array keyOffsets { -120.0, -40.0, 40.0, 120.0 };
// The order matters: resume() writes standby to entry 0 and showVolume() writes mute to entry 1. A
// name is both the key text sent and the stem of the picture sequences, such as mute_0 and mute_1.
constexpr std::array toggleNames { "on_off", "mute", "fullscreen", "menu" };
constexpr std::array colourNames { "red", "green", "yellow", "blue" };
constexpr double volumeDownX = -46;
constexpr double volumeUpX = 124;
constexpr int segmentCount = 10;
constexpr double segmentPitch = 13;
constexpr double readOutAboveRow = 8;
constexpr double iconBelowRow = 10;
constexpr double pressedAlpha = 0.5;
constexpr double dimmedSegment = 0.2;
constexpr double holdMs = 1000;
constexpr double repeatMs = 500;

class RemoteMenu final : public View {
public:
    explicit RemoteMenu(AppContext& context)
        : View(context)
    {
        auto& display = context.engine.display();
        const double middle = display.centerX();
        const double h = display.contentHeight();

        auto& strip = display.newImageRect(*this, "art/menu/subMenuBg.png", 400, stripHeight);
        strip.x = middle;
        // Positions are centres, hence the half height: with a status bar of 20 the strip spans
        // 117 to 172 around 144.5.
        strip.y = stripTop + context.settings.statusBarHeight + stripHeight / 2;
        for (size_t i = 0; i < toggleNames.size(); ++i) {
            Toggle& toggle = m_toggles[i];
            toggle.name = toggleNames[i];
            toggle.sprite = &halfSprite("remoteHelpMenuSheet", "remoteHelpMenuSequence", toggle.name + "_0", middle + keyOffsets[i], strip.y);
            toggle.sprite->name = toggle.name;
        }

        auto& panel = display.newImageRect(*this, "art/remote/bottomButtonsBg.png", 400, panelHeight);
        panel.x = middle;
        panel.y = h - panelHeight / 2;
        // With a content height of 480 the panel's centre is at 427, this row at 401 and the
        // colour keys at 455.
        const double row = panel.y - rowAboveCentre;
        for (size_t i = 0; i < colourNames.size(); ++i) {
            m_colours[i] = &halfSprite("bottomButtonsSheet", "bottomButtonsSequence", std::string(colourNames[i]) + "_0", middle + keyOffsets[i], panel.y + coloursBelowCentre);
            m_colours[i]->name = colourNames[i];
        }
        m_back = &display.newImageRect(*this, "art/remote/back-icon.png", 80, 55);
        m_back->x = middle + keyOffsets[0];
        m_back->y = row;
        m_back->name = "back";

        // The volume keys and the read-out lie above the rest.
        auto& icon = display.newImageRect(*this, "art/remote/volume-icon.png", 20, 20);
        icon.x = middle + 40;
        icon.y = row + iconBelowRow;
        // Centres the bar between the two volume keys: (-46 + 124) / 2 puts it 39 right of the
        // middle. The segments spread 4.5 pitches to either side, so their centres lie from -19.5
        // to 97.5 off the middle.
        const double readOutMiddle = middle + (volumeDownX + volumeUpX) / 2;
        for (int i = 0; i < segmentCount; ++i) {
            auto& segment = display.newRect(*this, readOutMiddle + (i - (segmentCount - 1) / 2.0) * segmentPitch, row - readOutAboveRow, 10, 6);
            segment.setFillColor(0, 155 / 255.0, 1);
            m_segments[static_cast<size_t>(i)] = &segment;
        }
        m_volumeKeys[0] = { "volume_down", &volumeKey("volume_down", "art/remote/volume-down.png", middle + volumeDownX, row) };
        m_volumeKeys[1] = { "volume_up", &volumeKey("volume_up", "art/remote/volume-up.png", middle + volumeUpX, row) };

        on(hook::autoStart, [this] { start(); });
        on(remoteMenuOperation::resume, [this] { resume(); });
        on(remoteMenuOperation::readVolume, [this] { readVolume(); });
    }

private:
    // A key with two pictures. Nothing writes the status of fullscreen and menu, so it stays 0 and
    // only the finger changes their picture.
    struct Toggle {
        std::string name;
        Sprite* sprite = nullptr;
        int status = 0;       // what the box's replies last said (standby, mute)
        bool pressed = false; // the finger is down: the picture shows the other status
    };
    struct VolumeKey {
        std::string name;
        Image* image = nullptr;
        // True from the end of the hold until the touch ends.
        bool longPress = false;
        Restartable<TimerHandle> timer; // the hold, then the repeat
    };

    Sprite& halfSprite(const char* sheet, const char* sequences, const std::string& sequence, double x, double y)
    {
        auto& sprite = context.sprites.newSprite(*this, sheet, sequences, sequence);
        sprite.xScale = sprite.yScale = 0.5;
        sprite.x = x;
        sprite.y = y;
        return sprite;
    }

    Image& volumeKey(const char* name, const char* picture, double x, double y)
    {
        auto& image = context.engine.display().newImageRect(*this, picture, 35, 35);
        image.name = name;
        image.x = x;
        image.y = y;
        return image;
    }

    // The listeners keep references into m_toggles and m_volumeKeys. Both are fixed arrays inside
    // the view, so the elements don't move; a growing container would break this.
    void start()
    {
        for (auto& toggle : m_toggles)
            toggle.sprite->touchListener = [this, &toggle](TouchEvent& event) { return onToggle(toggle, event); };
        for (size_t i = 0; i < m_colours.size(); ++i)
            m_colours[i]->touchListener = [this, i](TouchEvent& event) { return onColour(i, event); };
        m_back->touchListener = [this](TouchEvent& event) { return onBack(event); };
        for (auto& key : m_volumeKeys)
            key.image->touchListener = [this, &key](TouchEvent& event) { return onVolume(key, event); };
        resume();
    }

    // Without an API link neither query goes out and the pictures stay as they are.
    void resume()
    {
        if (Api* api = context.api.get()) {
            keep(api->getStbStatus([this](std::optional<bool> standby) {
                Toggle& power = m_toggles[0];
                // Standby gives 0, running gives 1, and a reply without a state counts as running.
                power.status = standby.value_or(false) ? 0 : 1;
                show(power);
            }));
        }
        readVolume();
    }

    void readVolume()
    {
        Api* api = context.api.get();
        if (!api)
            return;
        keep(api->volumeRequest("get", [this](const HttpReply& reply, const Value&) { showVolume(reply.body); }));
    }

    // A body that is no object, or that has no volume, changes nothing, the mute picture included.
    void showVolume(const std::string& body)
    {
        const Value reply = Value::parse(body, nullptr, false);
        if (!reply.is_object())
            return;
        auto volume = member<double>(reply, "volume");
        if (!volume)
            return;
        // Rounds to the nearest ten and limits the result to the bar: 47 lights 5 segments, 44
        // lights 4, 4 lights none, and anything above 100 lights all ten.
        const int lit = static_cast<int>(std::clamp(std::floor(*volume * 0.1 + 0.5), 0.0, double(segmentCount)));
        for (int i = 0; i < segmentCount; ++i)
            m_segments[static_cast<size_t>(i)]->alpha = i < lit ? 1 : dimmedSegment;
        Toggle& mute = m_toggles[1];
        mute.status = member<bool>(reply, "muted").value_or(false) ? 1 : 0;
        show(mute);
    }

    // A pressed key shows the opposite of its status: mute with status 1 shows mute_0 until the
    // finger lifts. A reply that arrives during the press updates the status, and the picture then
    // inverts the new one.
    void show(Toggle& toggle)
    {
        const int shown = toggle.pressed ? 1 - toggle.status : toggle.status;
        toggle.sprite->setSequence(toggle.name + "_" + std::to_string(shown));
    }

    // False for a touch that began elsewhere, so a finger that slides onto a key doesn't work it;
    // the handlers then return false and leave the event alone.
    bool ownedBy(const DisplayObject& key, const TouchEvent& event) { return context.engine.stage().focus(event.id) == &key; }
    void release(const TouchEvent& event) { context.engine.stage().setFocus(nullptr, event.id); }

    bool onToggle(Toggle& toggle, TouchEvent& event)
    {
        if (event.phase == TouchPhase::began) {
            context.engine.stage().setFocus(toggle.sprite, event.id);
            toggle.pressed = true;
            show(toggle);
            // The volume reply also carries the muted flag, so mute needs only that query. Standby
            // has a query of its own, which resume() makes.
            if (toggle.name == "mute")
                sendRemoteKey(*this, toggle.name, [this] { readVolume(); });
            else if (toggle.name == "on_off")
                sendRemoteKey(*this, toggle.name, [this] { resume(); });
            else
                sendRemoteKey(*this, toggle.name);
            return true;
        }
        if (!ownedBy(*toggle.sprite, event))
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        // Cleared before show(), which would otherwise keep the opposite picture. A cancelled
        // touch is reset as well but gets no click and no menu change, although its key went out
        // at touch-down.
        toggle.pressed = false;
        show(toggle);
        release(event);
        if (event.phase != TouchPhase::ended)
            return true;
        context.playSound();
        // Last: the sub-menu brings the d-pad back, as a tab would.
        if (toggle.name == "menu" || toggle.name == "fullscreen")
            updateMenu(*context.director);
        return true;
    }

    // Sends at touch-down, so a touch cancelled later has still sent its key. No status lies
    // behind these keys: _1 is the pressed picture and _0 the one at rest.
    bool onColour(size_t index, TouchEvent& event)
    {
        Sprite& key = *m_colours[index];
        const std::string name = colourNames[index];
        if (event.phase == TouchPhase::began) {
            context.engine.stage().setFocus(&key, event.id);
            key.setSequence(name + "_1");
            sendRemoteKey(*this, name);
            return true;
        }
        if (!ownedBy(key, event))
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        key.setSequence(name + "_0");
        release(event);
        if (event.phase == TouchPhase::ended)
            context.playSound();
        return true;
    }

    bool onBack(TouchEvent& event)
    {
        if (event.phase == TouchPhase::began) {
            context.engine.stage().setFocus(m_back, event.id);
            m_back->alpha = pressedAlpha;
            return true;
        }
        if (!ownedBy(*m_back, event))
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        // The back key goes out at release, unlike the toggles and colours, so a cancelled touch
        // sends nothing.
        if (event.phase == TouchPhase::ended) {
            context.playSound();
            sendRemoteKey(*this, "back");
        }
        release(event);
        m_back->alpha = 1;
        return true;
    }

    bool onVolume(VolumeKey& key, TouchEvent& event)
    {
        if (event.phase == TouchPhase::began) {
            context.engine.stage().setFocus(key.image, event.id);
            // While the key is already repeating, a further touch must not replace the running
            // timer with a new hold.
            if (!key.longPress) {
                key.timer = after(holdMs, [this, &key] {
                    key.longPress = true;
                    key.timer = every(repeatMs, 0, [this, &key](int) { volumeStep(key.name); });
                });
            }
            return true;
        }
        if (!ownedBy(*key.image, event))
            return false;
        if (event.phase == TouchPhase::moved)
            return true;
        // The hold and the repeat share one handle, so this stops whichever is running.
        key.timer.cancel();
        key.longPress = false;
        release(event);
        // A touch the system took away only stops the repeat.
        if (event.phase == TouchPhase::ended) {
            // Also runs after a long press: a tap makes one step, and a held key makes one more on
            // top of its repeats.
            volumeStep(key.name);
            context.playSound();
        }
        return true;
    }

    // One step of the volume is the key twice; each reply brings a fresh read-out.
    void volumeStep(const std::string& key)
    {
        sendRemoteKey(*this, key, [this] { readVolume(); });
        sendRemoteKey(*this, key, [this] { readVolume(); });
    }

    std::array<Toggle, toggleNames.size()> m_toggles;
    std::array<Sprite*, colourNames.size()> m_colours {};
    Image* m_back = nullptr;
    std::array<Rect*, segmentCount> m_segments {};
    std::array<VolumeKey, 2> m_volumeKeys;
};

}

// With a status bar of 20 and a content height of 480 the area runs from 172 to 374. It uses the
// constructor's own layout constants, so a changed strip or panel moves the pads along.
PadArea padArea(const AppContext& context)
{
    return { stripTop + stripHeight + context.settings.statusBarHeight, context.engine.display().contentHeight() - panelHeight };
}

std::unique_ptr<View> newRemoteMenu(AppContext& context, const Value&)
{
    return std::make_unique<RemoteMenu>(context);
}

}
