/*
 * Carries a pad's keys from creation to the key sent, and supplies the geometry that places pads
 * and splits a d-pad. addKey() builds and records the keys, listenOnKeys() then connects them to
 * onTouch(), and a release passes through onRelease and then afterRelease. sendRemoteKey() is the
 * common way out to the box for pads and other views.
 */
#include "app/scenes/customs/remote_pad.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace kalvo::customs {

using namespace engine;

namespace {

constexpr double scaleMs = 100;
constexpr double strayLimit = 10;

}

RemotePad::RemotePad(AppContext& context, Options options)
    : View(context)
    , m_options(options)
{
    onRelease = [this](const std::string& name) { sendRemoteKey(*this, name); };
}

DisplayObject& RemotePad::addKey(const PadKey& key)
{
    auto& display = context.engine.display();
    DisplayObject* object = nullptr;
    // An invisible rectangle would take no touches without isHitTestable.
    if (key.image.empty()) {
        auto& area = display.newRect(*this, key.x, key.y, key.width, key.height);
        area.isVisible = false;
        area.isHitTestable = true;
        object = &area;
    } else {
        auto& image = display.newImageRect(*this, key.image, key.width, key.height);
        image.x = key.x;
        image.y = key.y;
        object = &image;
    }
    object->name = key.name;
    object->hitShape = key.hitShape;
    m_keys.push_back({ Weak<DisplayObject>(*object), key.name });
    return *object;
}

// Covers the keys added so far; one added later stays deaf until this runs again.
void RemotePad::listenOnKeys()
{
    for (auto& entry : m_keys) {
        if (DisplayObject* key = entry.object.get())
            key->touchListener = [this, key, name = entry.name](TouchEvent& event) { return onTouch(*key, name, event); };
    }
}

bool RemotePad::onTouch(DisplayObject& key, const std::string& name, TouchEvent& event)
{
    Stage& stage = context.engine.stage();
    if (event.phase == TouchPhase::began) {
        stage.setFocus(&key, event.id);
        scaleTo(key, m_options.grownScale);
        return true;
    }
    if (stage.focus(event.id) != &key)
        return false; // a touch this key let go of passes on (to the swipe surface)
    scaleTo(key, 1);
    switch (event.phase) {
    case TouchPhase::moved:
        // A finger moved by (6, 8) has strayed exactly 10 and keeps the key; (7, 8) is about 10.6
        // and loses it. Without the focus, later events of that touch fail the check above, so its
        // end sends nothing.
        if (m_options.releasedByMove && std::hypot(event.x - event.xStart, event.y - event.yStart) > strayLimit)
            stage.setFocus(nullptr, event.id);
        return true;
    case TouchPhase::ended:
        onRelease(name);
        context.playSound();
        stage.setFocus(nullptr, event.id);
        // Last: what follows a key may replace this very pad.
        if (afterRelease)
            afterRelease(name);
        return true;
    case TouchPhase::cancelled:
        stage.setFocus(nullptr, event.id);
        return true;
    case TouchPhase::began:
        break;
    }
    return true;
}

void RemotePad::scaleTo(DisplayObject& key, double scale)
{
    animate(key, { .xScale = scale, .yScale = scale, .time = scaleMs });
}

PadFit fitPad(double centre, double above, double below, double top, double bottom)
{
    if (centre - above >= top && centre + below <= bottom)
        return { centre, 1 };
    // This condition also keeps the clamp's lower bound from passing its upper one. With reaches
    // of 100 and 100 in 150 to 400, a centre of 200 moves to 250.
    if (above + below <= bottom - top)
        return { std::clamp(centre, top + above, bottom - below), 1 };
    // The same pad in 150 to 300 gets scale 0.75 and centre 225, filling the area exactly.
    const double scale = (bottom - top) / (above + below);
    return { top + above * scale, scale };
}

std::function<bool(Point)> petalShape(double dx, double dy)
{
    return [dx, dy](Point p) {
        const double x = p.x + dx, y = p.y + dy; // from the d-pad's centre
        const double along = x * dx + y * dy, across = std::abs(x * dy - y * dx);
        // The diagonals themselves go to up and down, however the sums round.
        const double margin = 1e-9 * (dx * dx + dy * dy);
        // For a right petal at (60, 0), a point (60, 30) from the d-pad's centre gives 3600 along
        // and 1800 across, so it is inside. At (60, 60) both are 3600: the right petal refuses it
        // and the down petal takes it.
        return dx == 0 ? along >= across - margin : along > across + margin;
    };
}

void sendRemoteKey(View& view, std::string_view key, std::function<void()> afterReply)
{
    Api* api = view.context.api.get();
    if (!api)
        return;
    if (!afterReply) {
        api->sendKey(key);
        return;
    }
    // The reply's content is ignored: afterReply is only the signal to go on.
    view.keep(api->sendKey(key, [afterReply = std::move(afterReply)](const engine::HttpReply&, const Value&) { afterReply(); }));
}

}
