#pragma once

#include "engine/core/Weak.h"

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Anything an owner can end: a timer, a transition, a request, a callback's handle.
template<class Handle>
concept Cancellable = requires(Handle handle) { handle.cancel(); };

// What one owner started (timers, transitions, requests, callbacks handed to others), ended
// together when the owner ends: `end()`, the destructor or a move-assignment over it, whichever
// comes first.
//  - `keep(handle)` takes any handle with `cancel()`; it is cancelled at the end. Handles with
//    `isActive()` are dropped from the list once they are over, so a long-lived owner that
//    starts thousands of short things keeps only those still running.
//  - `guard(fn)` wraps a callback so that it does nothing once the owner has ended: for answers
//    that come through someone else's queue (the Box link, an alert, a download).
//  - `scope()` makes a lifetime inside this one for a group of things that ends early (a page,
//    a round of requests): ending it ends that group only; ending this one ends it too.
//  - After the end everything kept is cancelled at once and guarded callbacks never run.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    // Takes over what `other` keeps and guards; `other` is left ended.
    Lifetime(Lifetime&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
    // Ends what this one holds, then takes over `other`'s: `round = owner.scope()` starts a
    // group afresh.
    Lifetime& operator=(Lifetime&& other) noexcept
    {
        if (this != &other) {
            end();
            m_state = std::exchange(other.m_state, nullptr);
        }
        return *this;
    }

    template<Cancellable Handle>
    Handle keep(Handle handle)
    {
        if (m_state && m_state->alive) {
            pruneFinished();
            m_state->kept.push_back(entryFor(handle));
        } else {
            handle.cancel();
        }
        return handle;
    }

    template<class Fn>
    auto guard(Fn&& fn)
    {
        return [state = std::weak_ptr<State>(m_state), fn = std::decay_t<Fn>(std::forward<Fn>(fn))](auto&&... args) mutable {
            auto owner = state.lock();
            if (owner && owner->alive)
                fn(std::forward<decltype(args)>(args)...);
        };
    }

    // A lifetime that ends when it is ended, destroyed or replaced, or when this one ends.
    Lifetime scope()
    {
        Lifetime part;
        keep(Part { part.m_state });
        return part;
    }

    // Cancels everything kept and silences every guarded callback, for good.
    void end()
    {
        if (m_state)
            end(*m_state);
    }

    bool hasEnded() const { return !m_state || !m_state->alive; }
    // How many of the things kept still run.
    size_t keptCount() const
    {
        return m_state ? std::ranges::count_if(m_state->kept, [](const Entry& entry) { return !entry.isActive || entry.isActive(); }) : 0;
    }

private:
    struct Entry {
        std::function<void()> cancel;
        std::function<bool()> isActive; // empty: kept until the end
    };
    struct State {
        bool alive = true;
        std::vector<Entry> kept;
    };
    // How a lifetime keeps one made by scope(): ending the one ends the other.
    struct Part {
        std::weak_ptr<State> state;
        void cancel()
        {
            if (auto part = state.lock())
                end(*part);
        }
        bool isActive() const
        {
            auto part = state.lock();
            return part && part->alive;
        }
    };

    static void end(State& state)
    {
        state.alive = false;
        // A cancel may start or end other things of this owner: take the list first.
        auto kept = std::move(state.kept);
        state.kept.clear();
        for (auto& entry : kept)
            entry.cancel();
    }

    template<class Handle>
    static Entry entryFor(const Handle& handle)
    {
        Entry entry { [h = handle]() mutable { h.cancel(); }, {} };
        if constexpr (requires(const Handle& h) { { h.isActive() } -> std::convertible_to<bool>; })
            entry.isActive = [h = handle] { return h.isActive(); };
        return entry;
    }

    void pruneFinished()
    {
        std::erase_if(m_state->kept, [](const Entry& entry) { return entry.isActive && !entry.isActive(); });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// One timer or transition at a time, for a delay or a move that starts again: putting a new one
// in ends the one before, so `m_settle = view.after(100, fn)` restarts the delay. Like the
// handles it holds, it owns nothing: copies refer to the same timer.
template<Cancellable Handle>
class Restartable {
public:
    Restartable& operator=(Handle handle)
    {
        m_handle.cancel();
        m_handle = std::move(handle);
        return *this;
    }
    void cancel() { m_handle.cancel(); }
    bool isActive() const { return m_handle.isActive(); }
    Handle& operator*() { return m_handle; }
    Handle* operator->() { return &m_handle; }

private:
    Handle m_handle;
};

// Ends a part that its owner must end (a component's clean-up) when cancelled, unless the part
// is gone by then; active while the part exists. T is Trackable.
template<class T>
class Ending {
public:
    Ending(T& part, void (T::*end)()) : m_part(part), m_end(end) {}
    void cancel()
    {
        if (T* part = m_part.get()) {
            m_part.reset();
            (part->*m_end)();
        }
    }
    bool isActive() const { return bool(m_part); }

private:
    Weak<T> m_part;
    void (T::*m_end)();
};

}
