#pragma once

// The scene manager. It owns three families of views (app/libs/core/View.h):
//  - screens: exactly one current screen, replaced as a whole by `changeScene`;
//  - popups: a numbered stack (1 = bottom) over everything else, opened and closed with
//    optional platform-specific effects; at most `limit` popup views exist at once;
//  - custom views: named parts of the interface under a `customId`, built, replaced, called
//    and destroyed on their own.
// Parts of the app reach one another's views only through the by-name calls `fireScene`,
// `firePopup` and `fireCustom`. Nothing is raised to callers: a missing module, view or
// operation is written to the console ("-- Director: ...") and the call does nothing more.
//
// Rules every view can rely on:
//  - `autoStart` runs from a 1 ms one-shot timer after the view is placed; it never runs for a
//    view that was removed before.
//  - `autoClean` runs just before the view is removed (screen replaced, popup closed or
//    recycled, custom view replaced or destroyed).
//  - Popups: `pause` when another popup opens over it (or it is rebuilt under others),
//    `resume` when it is the top again, `nativeEffectFinished` when the opening effect ends;
//    `isTop` and `isClosing` are kept up to date. Every popup view gets an invisible
//    backdrop over the whole content area behind its content, so nothing below takes touches.
//  - A close callback runs last, after the popup below has resumed and the closed one is
//    gone; it may open the next popup at once.

#include "app/libs/core/View.h"
#include "engine/anim/Transitions.h"
#include "engine/core/Weak.h"
#include "engine/display/Group.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

struct AppContext;

struct AssignGroups {
    engine::Group* sceneGroup = nullptr;
    engine::Group* popupGroup = nullptr;
    struct Custom {
        engine::Group* group = nullptr;
        std::string customId;
    };
    std::optional<Custom> custom;
};

struct ChangeScene {
    std::string moduleName;
    Value params;
};

struct OpenPopup {
    std::string moduleName;
    Value params;
    Callback callback;         // when the popup has closed: the value given to closePopup, or none
    bool nativeEffect = false; // open (and later close) with the platform's effect
};

struct BuildCustom {
    std::string moduleName;
    std::string customId;
    Value params;
    Callback callback;              // when destroyed by destroyCustom (not when replaced)
    engine::Group* group = nullptr; // null: the group registered for the id
};

class Director;

// A custom view as the view that built it keeps it (a view's keep), so that it ends with its
// builder: cancelling it destroys the custom view (destroyCustom) while its id still holds this
// build; a later build under the id is someone else's and stays.
class CustomHandle {
public:
    CustomHandle() = default;
    void cancel();
    bool isActive() const;

private:
    friend class Director;
    CustomHandle(Director& director, std::string customId, uint64_t build);
    engine::Weak<Director> m_director;
    std::string m_customId;
    uint64_t m_build = 0;
};

class Director : public engine::Trackable {
public:
    static constexpr int limit = 10;

    Director(AppContext& context, SceneRegistry registry);
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // The modules the manager builds from; tests add their own.
    SceneRegistry& registry() { return m_registry; }

    // Registers the screen group, the popup group and one custom group; each given entry is
    // registered and logged, and a custom entry that is missing or lacks its group or id is
    // logged as a failure.
    void assignGroups(const AssignGroups& groups);

    // Replaces the current screen: the old one is cleaned up and removed, then the module's
    // `new` builds the new one with `params`; it starts 1 ms later.
    void changeScene(const ChangeScene& scene);
    // Calls an operation of the current screen; std::nullopt (and a console line) when it has none.
    std::optional<Value> fireScene(std::string_view functionName, const Value& params = {});
    template<class Params, class Result, class... Given>
    auto fireScene(const Operation<Params, Result>& operation, const Given&... params)
    {
        return answerOf<Result>(fireScene(operation.name, paramsValue<Params>(params...)));
    }

    // Pushes a popup built by the module's `new` with `params`.
    void openPopup(OpenPopup popup);
    // Closes the top popup; `params` (unless absent or false) goes to its close callback.
    // Refused while the top popup is still closing.
    void closePopup(std::optional<Value> params = std::nullopt);
    // Closes this popup, also when others have opened above it since: a covered one leaves at
    // once, without an effect, and those above it move down. Nothing when it is not open.
    void closePopup(const View& popup, std::optional<Value> params = std::nullopt);
    // Calls an operation of the top popup; std::nullopt (and a console line) when it has none.
    std::optional<Value> firePopup(std::string_view functionName, const Value& params = {});
    template<class Params, class Result, class... Given>
    auto firePopup(const Operation<Params, Result>& operation, const Given&... params)
    {
        return answerOf<Result>(firePopup(operation.name, paramsValue<Params>(params...)));
    }

    // Builds the custom view under `customId`, replacing (without its callback) one already there,
    // and hands it back for its builder to keep when it is to end with the builder (empty when
    // the module is missing).
    CustomHandle buildCustom(BuildCustom custom);
    // Destroys the custom view under `customId`: its callback first (with `params` when given),
    // then clean-up and removal. An id that is not built does nothing.
    void destroyCustom(std::string_view customId, std::optional<Value> params = std::nullopt);
    // Calls an operation of a custom view and returns its result; std::nullopt, silently,
    // when the view or the operation is not there.
    std::optional<Value> fireCustom(std::string_view customId, std::string_view functionName, const Value& params = {});
    template<class Params, class Result, class... Given>
    auto fireCustom(std::string_view customId, const Operation<Params, Result>& operation, const Given&... params)
    {
        return answerOf<Result>(fireCustom(customId, operation.name, paramsValue<Params>(params...)));
    }

    // State for start-up and tests.
    int popupCount() const { return m_count; }
    View* topPopup() const;
    // The popup view at stack position `position` (1 = bottom); null when recycled or absent.
    View* popupAt(int position) const;
    const std::string& currentSceneName() const { return m_sceneName; }
    View* currentScene() const { return m_scene.get(); }
    View* customView(std::string_view customId) const;
    // What is shown, for logs: "scene remote; custom menu=menu remote_scenes=remote_content_rec
    // ...; popups options instruction": the screen, each custom view built (its id and module)
    // and the popups from the bottom, or "popups none".
    std::string shown() const;

    // Cleans up and removes every view (top popup first); for the end of the app.
    void removeAll();

private:
    friend class CustomHandle;

    struct PopupSlot {
        std::string moduleName;
        Value params;
        Callback callback;
        bool nativeEffect = false;
        engine::Weak<View> view;
        std::unique_ptr<View> unplaced; // owned here while no popup group is assigned
        // The moves of this popup's opening or closing effect (its own and those of the layer
        // beneath), and of its edge swipe: cancelling them leaves other popups' effects running.
        std::vector<engine::TransitionHandle> effects;
    };
    struct CustomSlot {
        std::string moduleName;
        Callback callback;
        engine::Weak<View> view;
        std::unique_ptr<View> unplaced; // a view assigned to no group
        uint64_t build = 0;             // tells a rebuilt view from the one it replaced
    };

    std::unique_ptr<View> build(const std::map<std::string, ViewFactory, std::less<>>& family, std::string_view familyName, const std::string& moduleName, const Value& params);
    void startLater(View& view);
    void log(std::string text, std::source_location where = std::source_location::current());

    // Popups.
    PopupSlot& slot(int position) { return m_popups[static_cast<size_t>(position - 1)]; }
    void addBackdrop(View& view);
    void placePopup(PopupSlot& slot, std::unique_ptr<View> view);
    void recycle(int position);
    void reopen(int position);
    void markTop();
    int positionOf(const View& view) const; // 0: not a live popup
    engine::Group* layerBeneath(int position) const;
    engine::Weak<engine::Rect>& effectRectOf(engine::Group& layer);
    engine::Rect& newEffectRect(engine::Group& layer);
    void openingEffect(View& popup, int position);
    void closingEffect(View& popup, int position);
    void addEdgeSwipe(View& popup);
    void finishClose();
    static void cancelEffects(PopupSlot& slot);
    void cancelAllEffects();
    // Cancels a view's pending start, runs its autoClean and ends what it started; false when it
    // has no autoClean.
    bool clean(View& view);
    // Whether the custom view of this build is still the one under its id.
    bool isBuilt(std::string_view customId, uint64_t build) const;
    // Cleans a view and takes it off its layer (or drops it when it was never placed).
    void retire(engine::Weak<View>& view, std::unique_ptr<View>& unplaced);
    void removeView(engine::Weak<View>& view, std::unique_ptr<View>& unplaced);

    AppContext& m_context;
    SceneRegistry m_registry;

    engine::Weak<engine::Group> m_sceneGroup;
    engine::Weak<engine::Group> m_popupGroup;
    std::map<std::string, engine::Weak<engine::Group>, std::less<>> m_customGroups;

    std::string m_sceneName = "main";
    Value m_sceneParams;
    engine::Weak<View> m_scene;
    std::unique_ptr<View> m_unplacedScene;
    engine::Weak<engine::Rect> m_sceneEffectRect;

    int m_count = 0;
    std::vector<PopupSlot> m_popups;
    bool m_closeRunning = false; // a closing effect runs; its finish is still to come
    std::optional<Value> m_closeResult; // what the running close hands to the callback

    std::map<std::string, CustomSlot, std::less<>> m_customs;
    uint64_t m_customBuilds = 0;
};

}
