#include "app/libs/core/View.h"

#include "app/AppContext.h"

namespace kalvo {

View::~View()
{
    cancelTimers();
    timer.cancel();
}

void View::removeOperation(std::string_view name)
{
    if (auto it = m_operations.find(name); it != m_operations.end())
        m_operations.erase(it);
}

std::optional<Value> View::call(std::string_view name, const Value& params)
{
    auto it = m_operations.find(name);
    if (it == m_operations.end())
        return std::nullopt;
    // A copy, so that an operation that ends its own view (or replaces itself) finishes safely.
    Operation operation = it->second;
    return operation(params);
}

engine::TimerHandle View::after(double ms, std::function<void()> onTimeout)
{
    std::erase_if(m_timers, [](const engine::TimerHandle& t) { return !t.isActive(); });
    auto handle = context.engine.scheduler().after(ms, std::move(onTimeout));
    m_timers.push_back(handle);
    return handle;
}

engine::TimerHandle View::every(double ms, int count, std::function<void(int)> onTimeout)
{
    std::erase_if(m_timers, [](const engine::TimerHandle& t) { return !t.isActive(); });
    auto handle = context.engine.scheduler().every(ms, count, std::move(onTimeout));
    m_timers.push_back(handle);
    return handle;
}

void View::cancelTimers()
{
    for (auto& t : m_timers)
        t.cancel();
    m_timers.clear();
}

}
