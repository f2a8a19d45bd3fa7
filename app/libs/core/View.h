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
//             on("currentName", [this](const Value&) -> Value { return m_name; });
//         }
//     };
//     std::unique_ptr<View> newInputName(AppContext& c, const Value& p) { return std::make_unique<InputName>(c, p); }
//
// and one line in app/scenes/registry.cpp: `scenes.popups["inputName"] = popups::newInputName;`.
//
// Rules:
//  - `new` (the factory) builds a fresh view with fresh state every time; nothing carries over.
//  - Every hook is optional; a missing one counts as empty. A missing operation behind a
//    by-name call is logged by the manager and the call does nothing.
//  - Parameters and results are dynamic values (`Value`, a JSON value). A null Value means
//    "no value" (the caller gave none, or the operation returns nothing). Operations that other
//    modules call get a typed face in the module's header (a function or a param struct that
//    converts to and from Value in one place), so callers never spell names or members.
//  - What the view starts dies with it. Start timers with `after`/`every`, transitions with
//    `animate`, keep every handle of a request or download with `keep`, and wrap every callback
//    handed to someone else (the Box link, an alert, a picture download) with `guard`. All of it
//    ends when the view is cleaned (right after `autoClean`) or destroyed, whichever comes
//    first: a late reply, timer or transition never reaches a dead view, and `autoClean` has
//    nothing to cancel by hand.
//  - The view may be destroyed by the call it is running (an operation that closes its own
//    popup without an effect): make that call the last thing the operation does.

#include "engine/anim/Transitions.h"
#include "engine/core/Lifetime.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Weak.h"
#include "engine/display/Group.h"
#include "engine/display/Shapes.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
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

// A dynamic value: a record, list, text, number, flag, or null for "none".
using Value = nlohmann::json;

// A named operation of a view: one parameter value in, one value out (null: nothing).
using Operation = std::function<Value(const Value& params)>;

// A close or destroy callback. It is called with a value, or without one (std::nullopt),
// which is not the same as being called with null or false.
using Callback = std::function<void(const std::optional<Value>& result)>;

// The names of the lifecycle hooks the manager and start-up call.
namespace hook {
inline constexpr std::string_view autoStart = "autoStart";                       // 1 ms after the view is placed
inline constexpr std::string_view autoClean = "autoClean";                       // just before the view is removed
inline constexpr std::string_view pause = "pause";                               // popups: another popup opened over it
inline constexpr std::string_view resume = "resume";                             // popups: it is the top again
inline constexpr std::string_view nativeEffectFinished = "nativeEffectFinished"; // popups: the opening effect ended
inline constexpr std::string_view closeScene = "closeScene";                     // popups: asked to close itself (back key, own controls)
inline constexpr std::string_view manualResume = "manualResume";                 // popups: the app came back to the foreground
}

class View : public engine::Group {
public:
    explicit View(AppContext& context) : context(context) {}
    ~View() override;

    AppContext& context;

    // Defines (or replaces) an operation. `fn` may take `const Value&` or nothing, and may
    // return a Value or nothing.
    template<class Fn>
    void on(std::string_view name, Fn&& fn)
    {
        m_operations[std::string(name)] = wrap(std::forward<Fn>(fn));
    }
    void removeOperation(std::string_view name);
    bool has(std::string_view name) const { return m_operations.find(name) != m_operations.end(); }
    // Calls an operation; std::nullopt when the view has no operation of that name.
    std::optional<Value> call(std::string_view name, const Value& params = {});

    // ---- What the view starts, owned by it ----
    // One-shot and repeating timers.
    engine::TimerHandle after(double ms, std::function<void()> onTimeout);
    engine::TimerHandle every(double ms, int count, std::function<void(int firing)> onTimeout);
    // Transitions of the view's own objects (engine::Transitions::to and ::from).
    engine::TransitionHandle animate(engine::DisplayObject& object, engine::Tween tween);
    engine::TransitionHandle animateFrom(engine::DisplayObject& object, engine::Tween tween);
    // Any handle with cancel(): a request, a Box link callback, a frame subscription's owner.
    template<class Handle>
    Handle keep(Handle handle) { return m_lifetime.keep(std::move(handle)); }
    // A callback that does nothing once the view has ended.
    template<class Fn>
    auto guard(Fn&& fn) { return m_lifetime.guard(std::forward<Fn>(fn)); }
    // Ends everything above at once; the scene manager calls it right after autoClean.
    void endLifetime() { m_lifetime.end(); }
    bool hasEnded() const { return m_lifetime.hasEnded(); }

    // Set by the scene manager.
    bool isTop = false;                               // popups: this is the top popup
    bool isClosing = false;                           // popups: a close has been requested
    engine::TimerHandle timer;                        // screens, customs: the pending autoStart
    engine::Weak<engine::Rect> nativeEffectRect;      // the dimming of the iOS opening effect over this view

private:
    template<class Fn>
    static Operation wrap(Fn&& fn)
    {
        using F = std::decay_t<Fn>;
        if constexpr (std::is_invocable_v<F&, const Value&>) {
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const Value&>>)
                return [f = F(std::forward<Fn>(fn))](const Value& v) mutable -> Value { f(v); return {}; };
            else
                return [f = F(std::forward<Fn>(fn))](const Value& v) mutable -> Value { return f(v); };
        } else {
            static_assert(std::is_invocable_v<F&>, "an operation takes one const Value& or nothing");
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
                return [f = F(std::forward<Fn>(fn))](const Value&) mutable -> Value { f(); return {}; };
            else
                return [f = F(std::forward<Fn>(fn))](const Value&) mutable -> Value { return f(); };
        }
    }

    std::map<std::string, Operation, std::less<>> m_operations;
    engine::Lifetime m_lifetime;
};

// Reads member `key` of a record value: std::nullopt when `value` is not a record, lacks the
// member or holds it with another type. Bad input never throws.
template<class T>
std::optional<T> member(const Value& value, std::string_view key)
{
    if (!value.is_object())
        return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        // A whole number only: 1.7 is no count, and silently taking 1 of it hides the fault.
        if (it->is_number_unsigned()) {
            const auto number = it->template get<uint64_t>();
            return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
        }
        if (it->is_number_integer()) {
            const auto number = it->template get<int64_t>();
            return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
        }
        if (!it->is_number_float())
            return std::nullopt;
        const double number = it->template get<double>();
        if (number != std::trunc(number) || number < double(std::numeric_limits<T>::min()) || number > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(number);
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (!it->is_number())
            return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string())
            return std::nullopt;
    }
    try {
        return it->template get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// A scene module's `new`: builds a fresh view from one parameter value (null: none given).
using ViewFactory = std::function<std::unique_ptr<View>(AppContext& context, const Value& params)>;

// The scene modules by name, in their three families.
struct SceneRegistry {
    std::map<std::string, ViewFactory, std::less<>> screens;
    std::map<std::string, ViewFactory, std::less<>> popups;
    std::map<std::string, ViewFactory, std::less<>> customs;
};

}
