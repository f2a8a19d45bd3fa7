/*
 * Shares out the numbered pieces of a job among waiting worker threads and the calling thread.
 * run() publishes the job under the mutex and wakes the workers; all claim pieces from one atomic
 * counter, and run() returns when each worker has reported back. The job's state is shared, so
 * only one run() may be under way at a time.
 */
#include "engine/render/Bands.h"

#include <algorithm>
#include <sched.h>

namespace engine {

Bands::Bands(int count)
{
    for (int worker = 1; worker < std::max(1, count); ++worker)
        m_workers.emplace_back([this] { work(); });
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

void Bands::run(const std::function<void(int)>& job, int pieces)
{
    if (m_workers.empty()) {
        for (int piece = 0; piece < pieces; ++piece)
            job(piece);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_pieces = pieces;
        m_nextPiece = 0;
        // Every worker reports back, even one that found no piece left, so none can still be using
        // the job after run() returns.
        m_pending = static_cast<int>(m_workers.size());
        ++m_generation;
    }
    m_start.notify_all();
    takePieces();
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_job = nullptr;
}

void Bands::takePieces()
{
    // Each claim is unique: with 4 pieces the threads draw 0 to 3, and whoever draws 4 or more
    // stops.
    for (int piece; (piece = m_nextPiece.fetch_add(1)) < m_pieces;)
        (*m_job)(piece);
}

void Bands::work()
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Comparing generations lets a worker join each run once, and notice one announced
            // before it began to wait.
            m_start.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
        }
        takePieces();
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
        }
        m_done.notify_one();
    }
}

}
