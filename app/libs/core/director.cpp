/*
 * Runs the app's views: one screen, a stack of popups and custom views by id, built by factories
 * from the registry. A view is built, placed in its group (or held in an unplaced pointer while
 * there is none), started by autoStart a millisecond later, and at its end cleaned, then removed.
 * Popup positions count from 1 at the bottom to m_count at the top. Popups older than the newest
 * `limit` give up their view but keep their slot, from which they are built again. A close with an
 * effect runs in two halves, closePopup and finishClose, joined by m_closeRunning and
 * m_closeResult.
 */
#include "app/libs/core/director.h"

#include "app/libs/AppContext.h"
#include "app/libs/core/backdrop.h"
#include "engine/Engine.h"

#include <cmath>

namespace kalvo {

namespace {

constexpr double openingMs = 300;
constexpr double closingMs = 200;
constexpr double dimmedAlpha = 0.7;
constexpr double beneathShift = -0.2; // of the content width
constexpr double popupStartScale = 0.7;
// Half of what the start scale leaves free, (1 - 0.7) / 2, so the shrunken popup is centred: of a
// width of 1000 it covers 150 to 850.
constexpr double popupStartOffset = 0.15; // of the content size
constexpr double edgeStripWidth = 30;
constexpr double edgeFingerOffset = 15;
constexpr double swipeCloseFraction = 0.3;

std::string popupKey(int position)
{
    return "popup_" + std::to_string(position);
}

// "Not given" and false both mean that the close callback is called without a value.
std::optional<Value> callbackValue(const std::optional<Value>& params)
{
    if (!params || params->is_null() || (params->is_boolean() && !params->get<bool>()))
        return std::nullopt;
    return params;
}

void runCallback(const Callback& callback, const std::optional<Value>& value)
{
    if (callback)
        callback(value);
}

}

Director::Director(AppContext& context, SceneRegistry registry)
    : m_context(context)
    , m_registry(std::move(registry))
{
}

Director::~Director()
{
    // Unfinished effects must not outlive the director, as the callbacks of some hold `this`.
    cancelAllEffects();
}

void Director::log(std::string text, std::source_location where)
{
    m_context.print({ text }, where);
}

std::unique_ptr<View> Director::build(const std::map<std::string, ViewFactory, std::less<>>& family, std::string_view familyName, const std::string& moduleName, const Value& params)
{
    auto it = family.find(moduleName);
    if (it == family.end() || !it->second) {
        log("-- Director: no " + std::string(familyName) + " module: " + moduleName);
        return nullptr;
    }
    return it->second(m_context, params);
}

// The delay lets the caller finish placing the view before its hook runs, and the Weak covers a
// view destroyed meanwhile. A view without autoStart at this moment gets no timer, even if it
// defines the hook later.
void Director::startLater(View& view)
{
    if (!view.has(hook::autoStart))
        return;
    engine::Weak<View> weak(view);
    view.timer = m_context.engine.scheduler().after(1, [weak] {
        if (View* v = weak.get())
            v->call(hook::autoStart);
    });
}

// The order matters: the timer goes first, so that autoStart cannot follow autoClean; the lifetime
// ends last, so that autoClean still finds what the view started. The answer says whether the view
// had an autoClean, which changeScene logs.
bool Director::clean(View& view)
{
    view.timer.cancel();
    const bool hadAutoClean = view.call(hook::autoClean);
    view.endLifetime();
    return hadAutoClean;
}

void Director::retire(engine::Weak<View>& view, std::unique_ptr<View>& unplaced)
{
    if (View* v = view.get())
        clean(*v);
    removeView(view, unplaced);
}

// A view has one owner, the `unplaced` pointer or the group it sits in: the first is reset, the
// second lets go of it through removeSelf. The Weak is emptied in both cases, so later look-ups
// find nothing.
void Director::removeView(engine::Weak<View>& view, std::unique_ptr<View>& unplaced)
{
    if (unplaced)
        unplaced.reset();
    else if (View* v = view.get(); v && v->parent())
        v->removeSelf();
    view.reset();
}

// ---- Groups --------------------------------------------------------------------------------

void Director::assignGroups(const AssignGroups& groups)
{
    if (groups.sceneGroup) {
        m_sceneGroup = engine::Weak<engine::Group>(groups.sceneGroup);
        log("-- Director: Scene group assigned");
    }
    if (groups.popupGroup) {
        m_popupGroup = engine::Weak<engine::Group>(groups.popupGroup);
        log("-- Director: Popup group assigned");
    }
    // A missing custom entry is logged as a failure like an incomplete one.
    if (groups.custom && groups.custom->group && !groups.custom->customId.empty()) {
        m_customGroups[groups.custom->customId] = engine::Weak<engine::Group>(groups.custom->group);
        m_context.print({ "-- Director: Custom group assigned", groups.custom->customId });
    } else {
        log("-- Director: assignGroup custom fail");
    }
}

// ---- Screens -------------------------------------------------------------------------------

void Director::changeScene(const ChangeScene& scene)
{
    if (View* old = m_scene.get()) {
        if (!clean(*old))
            log("-- Director: ChangeScene: Scene Name: " + m_sceneName + " no auto clean function");
        removeView(m_scene, m_unplacedScene);
        m_sceneParams = nullptr;
    }
    // The old screen is cleaned and removed before the new one is built; if that build fails,
    // there is no screen and the name stays "main".
    m_sceneName = "main";

    auto view = build(m_registry.screens, "screen", scene.moduleName, scene.params);
    if (!view)
        return;
    m_sceneName = scene.moduleName;
    m_sceneParams = scene.params;
    View& placed = *view;
    m_scene = engine::Weak<View>(placed);
    if (engine::Group* group = m_sceneGroup.get()) {
        // Under the dimming of an opening popup, if there is one, so the new screen is dimmed too.
        engine::Rect* dim = m_sceneEffectRect.get();
        const int index = dim ? group->indexOf(*dim) : -1;
        if (index >= 0)
            group->insertAt(static_cast<size_t>(index), std::move(view));
        else
            group->insert(std::move(view));
    } else {
        m_unplacedScene = std::move(view);
    }
    startLater(placed);
}

std::optional<Value> Director::fireScene(std::string_view functionName, const Value& params)
{
    View* view = m_scene.get();
    if (!view || !view->has(functionName)) {
        log("-- Director: fireScene, can't find function: " + std::string(functionName));
        return std::nullopt;
    }
    return view->call(functionName, params);
}

// ---- Popups --------------------------------------------------------------------------------

View* Director::popupAt(int position) const
{
    // Position 1 is the bottom popup and m_count the top one. Null comes back for a position
    // outside that range and for a popup whose view has been recycled.
    if (position < 1 || position > m_count)
        return nullptr;
    return m_popups[static_cast<size_t>(position - 1)].view.get();
}

View* Director::topPopup() const
{
    return popupAt(m_count);
}

void Director::addBackdrop(View& view)
{
    newBackdrop(m_context.engine.display(), view, { .visible = false, .atBack = true });
}

void Director::placePopup(PopupSlot& slot, std::unique_ptr<View> view)
{
    slot.view = engine::Weak<View>(*view);
    if (engine::Group* group = m_popupGroup.get())
        group->insert(std::move(view));
    else
        slot.unplaced = std::move(view);
}

void Director::markTop()
{
    for (int position = 1; position <= m_count; ++position) {
        if (View* view = popupAt(position))
            view->isTop = position == m_count;
    }
}

void Director::openPopup(OpenPopup popup)
{
    // A close still in its effect is finished first, so that it cannot act on the new popup.
    if (m_closeRunning)
        finishClose();

    auto view = build(m_registry.popups, "popup", popup.moduleName, popup.params);
    if (!view)
        return;

    ++m_count;
    m_popups.push_back({ .moduleName = popup.moduleName, .params = popup.params, .callback = std::move(popup.callback) });
    const int position = m_count;

    // Each opening past the limit takes the view of one older popup: with a limit of 3, the fourth
    // popup recycles position 1 and the fifth position 2.
    if (m_count > limit)
        recycle(m_count - limit);
    if (m_count > 1) {
        if (View* below = popupAt(m_count - 1))
            below->call(hook::pause);
    }
    addBackdrop(*view);
    View& placed = *view;
    placePopup(slot(position), std::move(view));
    // closePopup reads this flag later to choose between the closing effect and an immediate end.
    // Without the opening effect the director does not call nativeEffectFinished.
    slot(position).nativeEffect = popup.nativeEffect;
    if (popup.nativeEffect)
        openingEffect(placed, position);
    startLater(placed);
    markTop();
}

// Ends the view but keeps the slot with its module name, parameters and callback, from which
// reopen builds it again. The state the view held is lost, and the callback is not run.
void Director::recycle(int position)
{
    auto& recycled = slot(position);
    log("-- Director: Recycle: " + std::to_string(position) + "/" + recycled.moduleName);
    retire(recycled.view, recycled.unplaced);
}

void Director::reopen(int position)
{
    auto view = build(m_registry.popups, "popup", slot(position).moduleName, slot(position).params);
    if (!view)
        return;
    if (m_count > 1)
        view->call(hook::pause);
    addBackdrop(*view);
    View& placed = *view;
    placePopup(slot(position), std::move(view));
    // Popups older than this one have no view, so the very back of the group is its right place,
    // under the popups that cover it.
    if (placed.parent())
        placed.toBack();
    log("-- Director: ReOpen: " + popupKey(position) + "/" + slot(position).moduleName);
    startLater(placed);
}

// Closes the top popup in two halves: this one marks it, stores the result and starts the effect;
// finishClose removes it and calls back, at the end of the effect or, without one, at once.
void Director::closePopup(std::optional<Value> params)
{
    if (m_count == 0) {
        log("-- Director: No popup to close");
        return;
    }
    View* top = topPopup();
    if (top) {
        // A second request while the effect runs is dropped, and the result of the first stands.
        if (top->isClosing) {
            log("-- Director: popup closing did not finish yet");
            return;
        }
        top->isClosing = true;
    }
    m_closeResult = callbackValue(params);

    const bool withEffect = slot(m_count).nativeEffect;
    // The popup that comes back within the limit is rebuilt before the top leaves. With a limit of
    // 3 and 5 popups open, positions 3 to 5 have views and position 2 is built again.
    if (m_count > limit) {
        const int position = m_count - limit;
        reopen(position);
        log("-- Director: rebuildPopup: " + popupKey(position));
        View* rebuilt = popupAt(position);
        // The rebuilt popup gets no opening effect, so the state of a covered popup is set by
        // hand: the dimming over it, its edge strip and its shift to the left.
        if (rebuilt && withEffect && m_context.helper.isIos()) {
            newEffectRect(*rebuilt).alpha = dimmedAlpha;
            addEdgeSwipe(*rebuilt);
            rebuilt->x = beneathShift * m_context.engine.display().contentWidth();
        }
    }
    if (withEffect && top)
        closingEffect(*top, m_count);
    else
        finishClose();
}

// Closes a given popup, wherever it is in the stack. Only the top one can get the closing effect;
// one beneath goes at once and nobody is resumed, since the top stays the same. A view that is not
// in the stack is ignored.
void Director::closePopup(const View& popup, std::optional<Value> params)
{
    const int position = positionOf(popup);
    if (position == 0)
        return;
    if (position == m_count) {
        closePopup(std::move(params));
        return;
    }
    cancelEffects(slot(position));
    if (View* closing = popupAt(position))
        clean(*closing);
    // The slot is taken out before the callback runs, so the callback sees a stack without it and
    // may open or close popups.
    PopupSlot closed = std::move(slot(position));
    m_popups.erase(m_popups.begin() + (position - 1));
    // With a limit of 3 and 5 popups, closing position 4 leaves 4: the old top is now position 4,
    // and 4 + 1 - 3 = 2 is the one to reopen.
    --m_count;
    // One view fewer: the newest recycled popup, if any, has room again.
    if (m_count >= limit)
        reopen(m_count + 1 - limit);
    removeView(closed.view, closed.unplaced);
    runCallback(closed.callback, callbackValue(params));
}

void Director::finishClose()
{
    // Cleared first, so that an openPopup from a hook or the callback below does not finish the
    // same close again.
    m_closeRunning = false;
    if (m_count == 0)
        return;
    cancelEffects(slot(m_count));
    const std::optional<Value> result = std::move(m_closeResult);
    m_closeResult.reset();

    if (View* closing = topPopup())
        clean(*closing);
    PopupSlot closed = std::move(m_popups.back());
    m_popups.pop_back();
    --m_count;
    // The popup below becomes the top and hears resume while the closed view still exists. The
    // view goes next and the callback comes last, so the callback finds the closed popup gone and
    // may open a new one.
    markTop();
    if (View* newTop = topPopup())
        newTop->call(hook::resume);
    removeView(closed.view, closed.unplaced);
    runCallback(closed.callback, result);
}

std::optional<Value> Director::firePopup(std::string_view functionName, const Value& params)
{
    View* top = topPopup();
    if (!top || !top->has(functionName)) {
        log("-- Director: firePopup: No function like that: " + std::string(functionName));
        return std::nullopt;
    }
    log("Director: firePopup: functionName: " + std::string(functionName));
    return top->call(functionName, params);
}

// ---- Effects -------------------------------------------------------------------------------

engine::Group* Director::layerBeneath(int position) const
{
    // Beneath the lowest popup lies the whole scene group, so the effects shift everything in it,
    // not just the screen. The result is null when the popup below has no view.
    if (position <= 1)
        return m_sceneGroup.get();
    return popupAt(position - 1);
}

engine::Weak<engine::Rect>& Director::effectRectOf(engine::Group& layer)
{
    if (auto* view = dynamic_cast<View*>(&layer))
        return view->nativeEffectRect;
    return m_sceneEffectRect;
}

engine::Rect& Director::newEffectRect(engine::Group& layer)
{
    auto& slot = effectRectOf(layer);
    // One dimming per layer: an earlier one (faded out) is replaced, not piled up.
    if (engine::Rect* old = slot.get(); old && old->parent())
        old->removeSelf();
    auto& display = m_context.engine.display();
    auto& rect = display.newRect(layer, display.centerX(), display.centerY(), display.contentWidth(), display.contentHeight());
    rect.setFillColor(0, 0, 0);
    rect.alpha = 0;
    slot = engine::Weak<engine::Rect>(rect);
    return rect;
}

void Director::cancelEffects(PopupSlot& slot)
{
    for (auto& effect : slot.effects)
        effect.cancel();
    slot.effects.clear();
}

void Director::cancelAllEffects()
{
    for (auto& slot : m_popups)
        cancelEffects(slot);
}

int Director::positionOf(const View& view) const
{
    for (int position = m_count; position > 0; --position) {
        if (popupAt(position) == &view)
            return position;
    }
    return 0;
}

void Director::openingEffect(View& popup, int position)
{
    auto& display = m_context.engine.display();
    auto& transitions = m_context.engine.transitions();
    const double width = display.contentWidth();
    const double height = display.contentHeight();
    engine::Weak<View> weak(popup);
    auto& effects = slot(position).effects;

    if (m_context.helper.isIos()) {
        if (engine::Group* beneath = layerBeneath(position)) {
            auto& dim = newEffectRect(*beneath);
            // The moves of the layer beneath are kept in the opening popup's slot, so
            // cancelEffects on that slot stops them together with the popup's own.
            effects.push_back(transitions.to(dim, { .alpha = dimmedAlpha, .time = openingMs, .easing = engine::Easing::inSine }));
            effects.push_back(transitions.to(*beneath, { .x = beneathShift * width, .time = openingMs, .easing = engine::Easing::inSine }));
        }
        // Set before the transition is made: the popup starts just off the right edge and slides
        // to 0, its place at rest.
        popup.x = width;
        effects.push_back(transitions.to(popup, { .x = 0, .time = openingMs, .easing = engine::Easing::inSine, .onComplete = [this, weak] {
                                                       if (View* v = weak.get()) {
                                                           // The strip is added only now, so a swipe cannot
                                                           // start before the popup has arrived.
                                                           addEdgeSwipe(*v);
                                                           v->call(hook::nativeEffectFinished);
                                                       }
                                                   } }));
        return;
    }

    popup.alpha = 0;
    popup.xScale = popup.yScale = popupStartScale;
    popup.x = popupStartOffset * width;
    popup.y = popupStartOffset * height;
    effects.push_back(transitions.to(popup, { .x = 0, .y = 0, .xScale = 1, .yScale = 1, .alpha = 1, .time = openingMs, .easing = engine::Easing::inSine, .onComplete = [weak] {
                                                   if (View* v = weak.get())
                                                       v->call(hook::nativeEffectFinished);
                                               } }));
}

void Director::closingEffect(View& popup, int position)
{
    auto& display = m_context.engine.display();
    auto& transitions = m_context.engine.transitions();
    const double width = display.contentWidth();
    const double height = display.contentHeight();
    // Its opening effect still running would fight the closing moves.
    auto& effects = slot(position).effects;
    cancelEffects(slot(position));
    m_closeRunning = true;

    if (m_context.helper.isIos()) {
        m_context.print({ "effect Out", m_count });
        if (engine::Group* beneath = layerBeneath(position)) {
            if (engine::Rect* dim = effectRectOf(*beneath).get())
                effects.push_back(transitions.to(*dim, { .alpha = 0, .time = closingMs, .easing = engine::Easing::inSine }));
            effects.push_back(transitions.to(*beneath, { .x = 0, .time = closingMs, .easing = engine::Easing::inSine }));
        }
        // The moves last equally long, and only the popup's own calls finishClose, so the close
        // ends once.
        effects.push_back(transitions.to(popup, { .x = width, .time = closingMs, .easing = engine::Easing::inSine, .onComplete = [this] { finishClose(); } }));
        return;
    }
    effects.push_back(transitions.to(popup, { .x = popupStartOffset * width, .y = popupStartOffset * height, .xScale = popupStartScale, .yScale = popupStartScale, .alpha = 0, .time = closingMs, .easing = engine::Easing::inSine, .onComplete = [this] { finishClose(); } }));
}

void Director::addEdgeSwipe(View& popup)
{
    auto& display = m_context.engine.display();
    const double width = display.contentWidth();
    auto& strip = display.newRect(popup, edgeStripWidth / 2, display.centerY(), edgeStripWidth, display.contentHeight());
    strip.isVisible = false;
    strip.isHitTestable = true;
    engine::Weak<View> weak(popup);
    strip.tapListener = [](engine::TapEvent&) { return true; };
    strip.touchListener = [this, weak, width](engine::TouchEvent& event) {
        auto& stage = m_context.engine.stage();
        View* view = weak.get();
        // Looked up at each event, since a popup closed beneath this one changes its position. A
        // popup that is gone or closing lets go of the finger.
        const int position = view ? positionOf(*view) : 0;
        if (position == 0 || view->isClosing) {
            stage.setFocus(nullptr, event.id);
            return true;
        }
        switch (event.phase) {
        case engine::TouchPhase::began:
            cancelEffects(slot(position));
            stage.setFocus(event.target, event.id);
            break;
        case engine::TouchPhase::moved:
            // Keeps the popup from being pulled to the left of its place: with the finger under 15
            // nothing moves.
            if (event.x - edgeFingerOffset >= 0) {
                view->x = event.x - edgeFingerOffset;
                if (engine::Group* beneath = layerBeneath(position)) {
                    // The share of the width still to go. With a width of 1000 and the finger at
                    // 500 it is 0.5: the popup is at 485, the dimming at 0.35 and the layer
                    // beneath at -100.
                    const double rest = 1 - event.x / width;
                    if (engine::Rect* dim = effectRectOf(*beneath).get())
                        dim->alpha = dimmedAlpha * rest;
                    beneath->x = beneathShift * width * rest;
                }
            }
            break;
        case engine::TouchPhase::ended:
        case engine::TouchPhase::cancelled:
            stage.setFocus(nullptr, event.id);
            // At a width of 1000 a lift beyond 315 closes. Short of that the popup goes back to 0
            // in as many milliseconds as the finger's x, so from 200 in 200 ms.
            if (event.x - edgeFingerOffset > swipeCloseFraction * width)
                closePopup();
            else
                slot(position).effects.push_back(m_context.engine.transitions().to(*view, { .x = 0, .time = std::round(event.x), .easing = engine::Easing::linear }));
            break;
        }
        return true;
    };
}

// ---- Custom views --------------------------------------------------------------------------

CustomHandle Director::buildCustom(BuildCustom custom)
{
    if (auto it = m_customs.find(custom.customId); it != m_customs.end()) {
        // The old view of the same id goes first, without its callback, which only destroyCustom
        // runs. If the new build fails, the id is left with no view.
        CustomSlot old = std::move(it->second);
        m_customs.erase(it);
        retire(old.view, old.unplaced);
    }
    log("-- Director: build custom: " + custom.customId);
    auto view = build(m_registry.customs, "custom", custom.moduleName, custom.params);
    if (!view)
        return {};

    View& placed = *view;
    CustomSlot& slot = m_customs[custom.customId];
    slot.moduleName = custom.moduleName;
    slot.callback = std::move(custom.callback);
    slot.view = engine::Weak<View>(placed);
    // A fresh number per build, by which a handle tells its own view from a later one under the
    // same id.
    slot.build = ++m_customBuilds;

    engine::Group* group = custom.group;
    if (!group) {
        if (auto registered = m_customGroups.find(custom.customId); registered != m_customGroups.end())
            group = registered->second.get();
    }
    if (group) {
        group->insert(std::move(view));
    } else {
        log("-- Director: WARRNING: Custom " + custom.customId + " is not assigned to any group");
        slot.unplaced = std::move(view);
    }
    startLater(placed);
    return CustomHandle(*this, custom.customId, slot.build);
}

void Director::destroyCustom(std::string_view customId, std::optional<Value> params)
{
    auto it = m_customs.find(customId);
    if (it == m_customs.end())
        return;
    log("-- Director: destroy Custom: " + std::string(customId));
    // Noted before the callback, to tell afterwards whether the id still means the same view.
    const uint64_t build = it->second.build;
    if (Callback callback = it->second.callback) {
        // Here only null counts as no value; false reaches the callback, unlike with popups. The
        // view still exists while the callback runs.
        callback(params && !params->is_null() ? params : std::nullopt);
        // The callback may have rebuilt or destroyed this custom view already.
        it = m_customs.find(customId);
        if (it == m_customs.end() || it->second.build != build)
            return;
    }
    CustomSlot destroyed = std::move(it->second);
    m_customs.erase(it);
    retire(destroyed.view, destroyed.unplaced);
}

std::optional<Value> Director::fireCustom(std::string_view customId, std::string_view functionName, const Value& params)
{
    auto it = m_customs.find(customId);
    if (it == m_customs.end())
        return std::nullopt;
    View* view = it->second.view.get();
    if (!view || !view->has(functionName))
        return std::nullopt;
    log("-- Director: fireCustom: " + std::string(customId) + " functionName: " + std::string(functionName));
    return view->call(functionName, params);
}

CustomHandle::CustomHandle(Director& director, std::string customId, uint64_t build)
    : m_director(director)
    , m_customId(std::move(customId))
    , m_build(build)
{
}

void CustomHandle::cancel()
{
    Director* director = m_director.get();
    // Reset first, so that a second cancel, even from within the destroy callback, does nothing.
    m_director.reset();
    if (director && director->isBuilt(m_customId, m_build))
        director->destroyCustom(m_customId);
}

bool CustomHandle::isActive() const
{
    const Director* director = m_director.get();
    return director && director->isBuilt(m_customId, m_build);
}

bool Director::isBuilt(std::string_view customId, uint64_t build) const
{
    auto it = m_customs.find(customId);
    return it != m_customs.end() && it->second.build == build;
}

View* Director::customView(std::string_view customId) const
{
    auto it = m_customs.find(customId);
    return it == m_customs.end() ? nullptr : it->second.view.get();
}

std::string Director::shown() const
{
    std::string text = "scene " + m_sceneName + "; custom";
    for (const auto& [id, slot] : m_customs) {
        if (slot.view || slot.unplaced)
            text += " " + id + "=" + slot.moduleName;
    }
    text += "; popups";
    for (int position = 1; position <= m_count; ++position)
        text += " " + m_popups[static_cast<size_t>(position - 1)].moduleName;
    return m_count > 0 ? text : text + " none";
}

// ---- The end -------------------------------------------------------------------------------

void Director::removeAll()
{
    // No popup is resumed and no close or destroy callback runs here. Popups go from the top down,
    // then the custom views, then the screen.
    cancelAllEffects();
    m_closeRunning = false;
    while (m_count > 0) {
        PopupSlot& top = m_popups.back();
        if (View* view = top.view.get())
            clean(*view);
        PopupSlot closed = std::move(top);
        m_popups.pop_back();
        --m_count;
        removeView(closed.view, closed.unplaced);
    }
    while (!m_customs.empty()) {
        CustomSlot custom = std::move(m_customs.begin()->second);
        // Erased before retire, so that an autoClean that looks up this id no longer meets the
        // entry; the loop goes on until the map is empty.
        m_customs.erase(m_customs.begin());
        retire(custom.view, custom.unplaced);
    }
    retire(m_scene, m_unplacedScene);
    m_sceneName = "main";
}

}
