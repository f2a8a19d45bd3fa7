#include "engine/render/Bands.h"

#include <algorithm>
#include <sched.h>

namespace engine {

Bands::Bands(int count)
{
    for (int band = 1; band < std::max(1, count); ++band)
        m_workers.emplace_back([this, band] { work(band); });
}

Bands::~Bands()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_start.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

int Bands::forThisMachine()
{
    // The cores this process may run on, not those the machine has: more bands than cores
    // only take turns on them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
}

void Bands::run(const std::function<void(int)>& job)
{
    if (m_workers.empty()) {
        job(0);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_pending = static_cast<int>(m_workers.size());
        ++m_generation;
    }
    m_start.notify_all();
    job(0);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_job = nullptr;
}

void Bands::work(int band)
{
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int)>* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_start.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
            job = m_job;
        }
        (*job)(band);
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
        }
        m_done.notify_one();
    }
}

}
