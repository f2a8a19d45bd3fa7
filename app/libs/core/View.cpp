/*
 * Looks up a view's operations by name and starts its timers and transitions through keep, which
 * ties them to m_lifetime, so that endLifetime or the destructor stops them together.
 */
#include "app/libs/core/View.h"

#include "app/libs/AppContext.h"

namespace kalvo {

View::~View()
{
    // The autoStart timer is set by the scene manager straight on the scheduler, outside
    // m_lifetime, so it needs a cancel of its own.
    m_lifetime.end();
    timer.cancel();
}

void View::removeOperation(std::string_view name)
{
    // Removing a name the view lacks does nothing.
    if (auto it = m_operations.find(name); it != m_operations.end())
        m_operations.erase(it);
}

std::optional<Value> View::call(std::string_view name, const Value& params)
{
    auto it = m_operations.find(name);
    if (it == m_operations.end())
        return std::nullopt;
    // A copy, so that an operation that ends its own view (or replaces itself) finishes safely.
    Body operation = it->second;
    return operation(params);
}

engine::TimerHandle View::after(double ms, std::function<void()> onTimeout)
{
    return keep(context.engine.scheduler().after(ms, std::move(onTimeout)));
}

engine::TimerHandle View::every(double ms, int count, std::function<void(int)> onTimeout)
{
    return keep(context.engine.scheduler().every(ms, count, std::move(onTimeout)));
}

engine::TransitionHandle View::animate(engine::DisplayObject& object, engine::Tween tween)
{
    return keep(context.engine.transitions().to(object, std::move(tween)));
}

engine::TransitionHandle View::animateFrom(engine::DisplayObject& object, engine::Tween tween)
{
    return keep(context.engine.transitions().from(object, std::move(tween)));
}

}
