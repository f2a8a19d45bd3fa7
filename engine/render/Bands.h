#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Runs one job on several threads at once, the screen cut into pieces that each thread takes in
// turn while any are left, and returns once every piece is done: the caller paints too, beside
// count() - 1 workers. A thread held up (its core busy with another program) takes fewer pieces,
// and the others more. The workers are started once and wait between frames.
class Bands {
public:
    // `count` threads painting at once (at least 1): count - 1 workers.
    explicit Bands(int count);
    ~Bands();
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    int count() const { return static_cast<int>(m_workers.size()) + 1; }
    // Calls job(0) ... job(pieces - 1), each once, on whichever thread is free, and waits for
    // them all.
    void run(const std::function<void(int piece)>& job, int pieces);

    // As many bands as are worth painting at once here: one per core this process may run on
    // (its CPU affinity), at most eight.
    static int forThisMachine();

private:
    void work();

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    // Takes pieces while any are left.
    void takePieces();

    const std::function<void(int)>* m_job = nullptr;
    int m_pieces = 0;
    std::atomic<int> m_nextPiece { 0 };
    unsigned long m_generation = 0;
    int m_pending = 0;
    bool m_stopping = false;
};

}
