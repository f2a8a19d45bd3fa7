#pragma once

// A FIFO planted where a program expects a file of its own, for the length of a test. Code that
// opens it and waits for the other end would hold the test for ever: after `patience` the FIFO
// lets it go (an empty read, a write into the pipe's buffer), so that the test ends and can
// fail on the time that took.

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace testsupport {

class PlantedFifo {
public:
    explicit PlantedFifo(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::milliseconds(3000))
        : m_path(std::move(path))
    {
        ::mkfifo(m_path.c_str(), 0600);
        m_rescuer = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, patience, [this] { return m_finished; }))
                m_bothEnds = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // never waits, and is either end
        });
    }
    ~PlantedFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_rescuer.join();
        if (m_bothEnds >= 0)
            ::close(m_bothEnds);
        // Whatever has taken its place stays.
        std::error_code ignored;
        if (std::filesystem::is_fifo(std::filesystem::symlink_status(m_path, ignored)))
            std::filesystem::remove(m_path, ignored);
    }
    PlantedFifo(const PlantedFifo&) = delete;
    PlantedFifo& operator=(const PlantedFifo&) = delete;

    // Whether something had to be let go.
    bool rescued()
    {
        std::lock_guard lock(m_mutex);
        return m_bothEnds >= 0;
    }

private:
    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    int m_bothEnds = -1;
    std::thread m_rescuer;
};

}
