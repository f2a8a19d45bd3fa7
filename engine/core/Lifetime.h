#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// What one owner started (timers, transitions, requests, callbacks handed to others), ended
// together when the owner ends: `end()` or the destructor, whichever comes first.
//  - `keep(handle)` takes any handle with `cancel()`; it is cancelled at the end. Handles with
//    `isActive()` are dropped from the list once they are over, so a long-lived owner that
//    starts thousands of short things keeps only those still running.
//  - `guard(fn)` wraps a callback so that it does nothing once the owner has ended: for answers
//    that come through someone else's queue (the Box link, an alert, a download).
//  - After the end everything kept is cancelled at once and guarded callbacks never run.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    template<class Handle>
    Handle keep(Handle handle)
    {
        if (*m_alive) {
            pruneFinished();
            m_kept.push_back(entryFor(handle));
        } else {
            handle.cancel();
        }
        return handle;
    }

    template<class Fn>
    auto guard(Fn&& fn)
    {
        return [alive = std::weak_ptr<bool>(m_alive), fn = std::decay_t<Fn>(std::forward<Fn>(fn))](auto&&... args) mutable {
            auto flag = alive.lock();
            if (flag && *flag)
                fn(std::forward<decltype(args)>(args)...);
        };
    }

    // Cancels everything kept and silences every guarded callback, for good.
    void end()
    {
        *m_alive = false;
        // A cancel may start or end other things of this owner: take the list first.
        auto kept = std::move(m_kept);
        m_kept.clear();
        for (auto& entry : kept)
            entry.cancel();
    }

    bool hasEnded() const { return !*m_alive; }
    size_t keptCount() const { return m_kept.size(); }

private:
    struct Entry {
        std::function<void()> cancel;
        std::function<bool()> isActive; // empty: kept until the end
    };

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
        std::erase_if(m_kept, [](const Entry& entry) { return entry.isActive && !entry.isActive(); });
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Entry> m_kept;
};

}
