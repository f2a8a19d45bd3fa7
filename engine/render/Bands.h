#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Runs one job on several threads at once, one call per band of the screen, and returns once
// every band is done: the caller paints band 0 itself, the workers the others. The workers are
// started once and wait between frames.
class Bands {
public:
    // `count` bands (at least 1): count - 1 workers.
    explicit Bands(int count);
    ~Bands();
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    int count() const { return static_cast<int>(m_workers.size()) + 1; }
    // Calls job(0) ... job(count() - 1), each on its own thread, and waits for them all.
    void run(const std::function<void(int band)>& job);

    // As many bands as are worth painting at once here: one per core this process may run on
    // (its CPU affinity), at most eight.
    static int forThisMachine();

private:
    void work(int band);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    const std::function<void(int)>* m_job = nullptr;
    unsigned long m_generation = 0;
    int m_pending = 0;
    bool m_stopping = false;
};

}
