/*
 * Runs the app in turns on one thread: work out how long nothing is due, poll for that long, then
 * run the pumps, the HTTP transfer and its replies, and last the scheduler. What a pump or reply
 * changes is thus in place before that turn's timers and frame. An eventfd, polled along with the
 * watched descriptors, lets other threads end the sleep.
 */
#include "engine/core/Loop.h"

#include "engine/net/CurlHttp.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace engine {

Loop::Loop(Scheduler& scheduler, CurlHttp* http)
    : m_scheduler(scheduler)
    , m_http(http)
    , m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    assert(m_wakeFd >= 0 && "eventfd failed");
}

Loop::~Loop()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void Loop::watchFd(int fd)
{
    if (std::find(m_watched.begin(), m_watched.end(), fd) == m_watched.end())
        m_watched.push_back(fd);
}

void Loop::unwatchFd(int fd)
{
    std::erase(m_watched, fd);
}

void Loop::addPump(std::function<void()> pump)
{
    m_pumps.push_back(std::move(pump));
}

void Loop::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void Loop::quit()
{
    // The flag goes first, so that the loop finds it set when the wake-up ends its sleep.
    m_quit = true;
    wake();
}

void Loop::run()
{
    while (!m_quit)
        runOnce();
    m_quit = false;
}

void Loop::runOnce()
{
    // Input, a wake-up and a reply may change what shows: each asks for the next frame.
    if (waitForWork(sleepBudgetMs()))
        m_scheduler.requestFrame();
    if (onTurnStart)
        onTurnStart();
    // Taken after the wait, so that the time given to onTurnEnd holds no sleep.
    const auto started = std::chrono::steady_clock::now();
    // Pumps may add pumps; those run from the next turn.
    for (size_t i = 0, count = m_pumps.size(); i < count; ++i)
        m_pumps[i]();
    if (m_http) {
        m_http->transfer();
        // Asked before deliver(), while the replies still count as ready.
        if (m_http->readyCount() > 0)
            m_scheduler.requestFrame();
        m_http->deliver();
    }
    m_scheduler.runDue();
    if (onTurnEnd)
        onTurnEnd(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}

int Loop::sleepBudgetMs() const
{
    if (m_quit || (m_http && m_http->readyCount() > 0))
        return 0;
    // With no timer and no frame wanted this is infinity; the cap below turns it into 1000, which
    // fits an int. A remaining 3.2 ms becomes 4.
    const double remaining = m_scheduler.nextWakeMs() - m_scheduler.now();
    if (remaining <= 0)
        return 0;
    // Rounded up: waking a fraction early would only cost an empty turn and a second sleep.
    return static_cast<int>(std::ceil(std::min(remaining, maxWaitMs)));
}

bool Loop::waitForWork(int timeoutMs)
{
    m_pollFds.clear();
    m_pollFds.push_back({ m_wakeFd, POLLIN, 0 });
    for (int fd : m_watched)
        m_pollFds.push_back({ fd, POLLIN, 0 });
    if (m_http)
        m_http->wait(m_pollFds, timeoutMs);
    else
        ::poll(m_pollFds.data(), m_pollFds.size(), timeoutMs);
    // The wake descriptor was pushed first, so it is entry 0.
    if (m_pollFds[0].revents & POLLIN)
        drainWakeUps();
    return std::any_of(m_pollFds.begin(), m_pollFds.end(), [](const pollfd& p) { return p.revents != 0; });
}

void Loop::drainWakeUps()
{
    uint64_t count = 0;
    // One read sets the eventfd's counter back to zero, however many wakes added to it; left
    // unread, it would end every later poll at once.
    [[maybe_unused]] ssize_t got = ::read(m_wakeFd, &count, sizeof count);
}

}
