#pragma once

// Views: what every screen, popup and custom view of the app is.
//
// A view is a display group that carries a table of named operations. The scene manager
// (`Director`) builds views from modules found by name, places them in their layer and drives
// them through the lifecycle hooks, which are simply operations with fixed names. Any other
// operation is reached by name through `fireScene`, `firePopup` and `fireCustom`, so no part
// of the app holds another part's view.
//
// Writing a view module:
//
//     // app/scenes/popups/inputName.h
//     namespace kalvo::popups {
//     namespace inputNameOperation {
//     inline constexpr Operation<void, std::string> currentName { "currentName" };
//     }
//     std::unique_ptr<View> newInputName(AppContext& context, const Value& params);
//     }
//
//     // app/scenes/popups/inputName.cpp
//     class InputName final : public View {
//     public:
//         InputName(AppContext& context, const Value& params) : View(context)
//         {
//             ...build the display objects as children of *this...
//             on(hook::autoStart, [this] { start(); });
//             on(hook::closeScene, [this](const Value& text) { close(text); });
//             on(inputNameOperation::currentName, [this] { return m_name; });
//         }
//     };
//     std::unique_ptr<View> newInputName(AppContext& c, const Value& p) { return std::make_unique<InputName>(c, p); }
//
// and one line in app/scenes/registry.cpp: `scenes.popups.emplace(module::inputName, popups::newInputName);`.
//
// Rules:
//  - `new` (the factory) builds a fresh view with fresh state every time; nothing carries over.
//  - Every hook is optional and a missing one does nothing: a view defines only the hooks that
//    do something. A missing operation behind a by-name call is logged by the manager and the
//    call does nothing.
//  - Parameters and results travel as dynamic values (`Value`, a JSON value); a null Value
//    means "no value". Every operation that others call is an `Operation<Params, Result>` in
//    the module's header, which both the view (`on`) and its callers (`call`, `fire…`, or a
//    typed face function around them) use, so nobody spells its name or builds a Value by hand.
//  - What the view starts dies with it. Start timers with `after`/`every`, transitions with
//    `animate`; keep with `keep` every handle that something hands back (a Box link call, a
//    request, a picture download, a custom view it built, a scroll or table view it built);
//    wrap with `guard` only a callback handed to something that hands back nothing (an alert,
//    a popup's close callback). All of it ends when the view is cleaned (right after
//    `autoClean`) or destroyed, whichever comes first: a late reply, timer or transition never
//    reaches a dead view, and `autoClean` holds only what the view itself does at its end. A
//    group of things that ends early lives in a `scope()`; a delay or move that starts again
//    is `Restartable`.
//  - The view may be destroyed by the call it is running (an operation that closes its own
//    popup without an effect, or a Box link call or picture whose answer comes at once and
//    closes it): make that call the last thing the operation does, or check a Weak of the view
//    before keeping what the call handed back.
//  - A popup that closes itself later (at the end of a move, from a timer) closes itself,
//    `closePopup(*this)`: another popup may have opened above it meanwhile.

#include "app/libs/core/Operation.h"
#include "engine/anim/Transitions.h"
#include "engine/core/Lifetime.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Weak.h"
#include "engine/display/Group.h"
#include "engine/display/Shapes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kalvo {

struct AppContext;

// A close or destroy callback. It is called with a value, or without one (std::nullopt),
// which is not the same as being called with null or false.
using Callback = std::function<void(const std::optional<Value>& result)>;

// The lifecycle hooks the manager and start-up call. Each one a view lacks does nothing: a view
// defines only those that do something.
namespace hook {
inline constexpr Operation<> autoStart { "autoStart" };                       // 1 ms after the view is placed
inline constexpr Operation<> autoClean { "autoClean" };                       // just before the view is removed
inline constexpr Operation<> pause { "pause" };                               // popups: another popup opened over it
inline constexpr Operation<> resume { "resume" };                             // popups: it is the top again
inline constexpr Operation<> nativeEffectFinished { "nativeEffectFinished" }; // popups: the opening effect ended
// Popups: asked to close itself (back key, own controls), with what the popup closes with, if
// anything; custom views that close themselves take their own typed form of it.
inline constexpr Operation<Value> closeScene { "closeScene" };
inline constexpr Operation<> manualResume { "manualResume" }; // popups: the app came back to the foreground
}

class View : public engine::Group {
public:
    explicit View(AppContext& context) : context(context) {}
    ~View() override;

    AppContext& context;

    // Defines (or replaces) an operation: `fn` takes the operation's parameter (or nothing) and
    // gives its result (or nothing).
    template<class Params, class Result, class Fn>
    void on(const Operation<Params, Result>& operation, Fn&& fn)
    {
        m_operations[std::string(operation.name)] = typed<Params, Result>(std::forward<Fn>(fn));
    }
    // The same by name alone, for operations made up at run time (tests): `fn` may take
    // `const Value&` or nothing, and may return a Value or nothing.
    template<class Fn>
    void on(std::string_view name, Fn&& fn)
    {
        m_operations[std::string(name)] = typed<Value, Value>(std::forward<Fn>(fn));
    }
    void removeOperation(std::string_view name);
    bool has(std::string_view name) const { return m_operations.find(name) != m_operations.end(); }
    // Calls an operation; std::nullopt when the view has no operation of that name.
    std::optional<Value> call(std::string_view name, const Value& params = {});
    template<class Params, class Result, class... Given>
    auto call(const Operation<Params, Result>& operation, const Given&... params)
    {
        return answerOf<Result>(call(operation.name, paramsValue<Params>(params...)));
    }

    // ---- What the view starts, owned by it ----
    // One-shot and repeating timers.
    engine::TimerHandle after(double ms, std::function<void()> onTimeout);
    engine::TimerHandle every(double ms, int count, std::function<void(int firing)> onTimeout);
    // Transitions of the view's own objects (engine::Transitions::to and ::from).
    engine::TransitionHandle animate(engine::DisplayObject& object, engine::Tween tween);
    engine::TransitionHandle animateFrom(engine::DisplayObject& object, engine::Tween tween);
    // Any handle with cancel(): a request, a Box link callback, a picture download, a custom view
    // this view built.
    template<engine::Cancellable Handle>
    Handle keep(Handle handle) { return m_lifetime.keep(std::move(handle)); }
    // A toolkit component built in this view (a scroll view, a table view): cleaned up with it.
    template<class Component>
        requires requires(Component& component) { component.ending(); }
    Component& keep(Component& component)
    {
        m_lifetime.keep(component.ending());
        return component;
    }
    // A callback that does nothing once the view has ended.
    template<class Fn>
    auto guard(Fn&& fn) { return m_lifetime.guard(std::forward<Fn>(fn)); }
    // A lifetime inside the view's, for a group of things that ends early (a page): it ends when
    // it is ended, replaced or destroyed, or with the view.
    engine::Lifetime scope() { return m_lifetime.scope(); }
    // Ends everything above at once; the scene manager calls it right after autoClean.
    void endLifetime() { m_lifetime.end(); }
    bool hasEnded() const { return m_lifetime.hasEnded(); }
    // How many things the view keeps that still run (tests).
    size_t keptCount() const { return m_lifetime.keptCount(); }

    // Set by the scene manager.
    bool isTop = false;                               // popups: this is the top popup
    bool isClosing = false;                           // popups: a close has been requested
    engine::TimerHandle timer;                        // screens, customs: the pending autoStart
    engine::Weak<engine::Rect> nativeEffectRect;      // the dimming of the iOS opening effect over this view

private:
    using Body = std::function<Value(const Value& params)>;

    template<class F, class Params>
    static constexpr bool takesParams()
    {
        if constexpr (std::is_void_v<Params>)
            return false;
        else
            return std::is_invocable_v<F&, const Params&>;
    }

    // `fn` takes the operation's parameter, or the Value as it came (a stand-in that records
    // calls), or nothing.
    template<class Params, class Result, class Fn>
    static Body typed(Fn&& fn)
    {
        using F = std::decay_t<Fn>;
        static_assert(takesParams<F, Params>() || std::is_invocable_v<F&, const Value&> || std::is_invocable_v<F&>, "an operation's function takes its parameter or nothing");
        return [f = F(std::forward<Fn>(fn))](const Value& params) mutable -> Value {
            auto run = [&]() -> decltype(auto) {
                if constexpr (takesParams<F, Params>())
                    return f(fromValue<Params>(params));
                else if constexpr (std::is_invocable_v<F&, const Value&>)
                    return f(params);
                else
                    return f();
            };
            if constexpr (std::is_void_v<Result> || std::is_void_v<decltype(run())>) {
                run();
                return {};
            } else {
                return toValue<Result>(run());
            }
        };
    }

    std::map<std::string, Body, std::less<>> m_operations;
    engine::Lifetime m_lifetime;
};

// A scene module's `new`: builds a fresh view from one parameter value (null: none given).
using ViewFactory = std::function<std::unique_ptr<View>(AppContext& context, const Value& params)>;

// The scene modules by name, in their three families.
struct SceneRegistry {
    std::map<std::string, ViewFactory, std::less<>> screens;
    std::map<std::string, ViewFactory, std::less<>> popups;
    std::map<std::string, ViewFactory, std::less<>> customs;
};

}
