// Figures of the real loop and HTTP client against a loopback server:
//  1. how long a reply that arrives while the loop idles between frames waits for its callback;
//  2. how long input on a watched descriptor waits for its pump;
//  3. the rate of sequential requests (each sent by the previous one's callback, as the
//     programme queue does) through Loop + CurlHttp, beside a bare libcurl loop.
#include "RawHttpServer.h"
#include "engine/core/Clock.h"
#include "engine/core/Loop.h"
#include "engine/core/Scheduler.h"
#include "engine/net/CurlHttp.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. At least one sample is
// needed, since the maximum is read with back().
void printSpread(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // Picks an existing sample without interpolating: with 300 samples, at(0.9) reads sorted index
    // 270. The min keeps a q of 1 from reading past the end.
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    std::printf("%-52s n=%zu  median %7.1f us  p90 %7.1f us  p99 %7.1f us  max %7.1f us\n", what, samples.size(), at(0.5), at(0.9), at(0.99), samples.back());
}

// The order of the members matters: the scheduler is built on the clock, and the loop on the
// scheduler and the client. Destruction runs in reverse, so the frame subscription goes before the
// scheduler it came from.
struct RealLoop {
    engine::RealClock clock;
    engine::Scheduler scheduler { clock };
    engine::CurlHttp http;
    engine::Loop loop { scheduler, &http };
    // A frame listener, as the app always has one.
    engine::FrameSubscription frames = scheduler.onFrame([](double) {});

    // Tests the condition before each turn of the loop, so one that already holds runs no turn.
    // There is no time limit.
    void runUntil(const std::function<bool()>& done)
    {
        while (!done())
            loop.runOnce();
    }
};

void replyLatency()
{
    RawHttpServer server;
    RealLoop real;
    // A fixed seed repeats the same delays on every run, here 2000 to 18999 microseconds.
    std::mt19937 random(7);
    std::vector<double> samples;
    for (int i = 0; i < 300; ++i) {
        // Delays that fall anywhere between two frames.
        server.replyDelay = std::chrono::microseconds(2000 + random() % 17000);
        bool done = false;
        Clock::time_point calledAt;
        // The callback writes to locals of this round by reference, so the round must not end
        // before it has run; runUntil sees to that.
        real.http.send({ .url = server.url("/EPG/Programs/getRange") }, [&](const engine::HttpReply&) {
            calledAt = Clock::now();
            done = true;
        });
        real.runUntil([&] { return done; });
        samples.push_back(microseconds(calledAt - server.lastWrite()));
    }
    printSpread("reply written -> callback, loop idle between frames", samples);
}

void inputLatency()
{
    RealLoop real;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    real.loop.watchFd(fds[0]);
    Clock::time_point readAt;
    bool got = false;
    // The poll with a zero timeout keeps the read from blocking the loop when the pump runs with
    // nothing in the pipe. One byte is taken per call, matching the one byte written per round.
    real.loop.addPump([&] {
        pollfd p { fds[0], POLLIN, 0 };
        char byte;
        if (::poll(&p, 1, 0) == 1 && ::read(fds[0], &byte, 1) == 1) {
            readAt = Clock::now();
            got = true;
        }
    });
    std::mt19937 random(11);
    std::vector<double> samples;
    for (int i = 0; i < 300; ++i) {
        // Cleared before the writer starts; left true from the previous round, it would end
        // runUntil at once and leave an old readAt in the sample.
        got = false;
        Clock::time_point writtenAt;
        const auto delay = std::chrono::microseconds(1000 + random() % 17000);
        std::thread writer([&] {
            std::this_thread::sleep_for(delay);
            // Taken before the write, so the sample also includes the write call itself.
            writtenAt = Clock::now();
            [[maybe_unused]] auto n = ::write(fds[1], "t", 1);
        });
        real.runUntil([&] { return got; });
        // The join makes writtenAt visible to this thread before it is read below, and ends the
        // writer while the locals it refers to still exist.
        writer.join();
        samples.push_back(microseconds(readAt - writtenAt));
    }
    printSpread("input written -> pump, loop idle between frames", samples);
    ::close(fds[0]);
    ::close(fds[1]);
}

void loopRate(int count)
{
    RawHttpServer server;
    RealLoop real;
    int replies = 0;
    // Sends one request, and its callback sends the next, so one is outstanding at a time. With a
    // count of 1000, the call below sends the first and the callbacks the other 999; the last
    // callback sends nothing.
    std::function<void()> next = [&] {
        real.http.send({ .url = server.url("/EPG/Programs/getRange?channelId=tvp1") }, [&](const engine::HttpReply&) {
            if (++replies < count)
                next();
        });
    };
    const auto start = Clock::now();
    next();
    real.runUntil([&] { return replies == count; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-52s %d requests  %8.0f requests/s  %6.1f us each  (%zu connection)\n", "Loop + CurlHttp, sequential chain", count, count / seconds, seconds * 1e6 / count, server.connectionCount());
}

// Returning the full size tells libcurl that the data was consumed; a smaller number would abort
// the transfer. Without a write callback the bodies would go to standard output.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void bareCurlRate(int count)
{
    RawHttpServer server;
    // One handle serves all the requests, which lets libcurl reuse its connection; a new handle
    // each time would add connection setup to the figure.
    CURL* easy = curl_easy_init();
    const std::string url = server.url("/EPG/Programs/getRange?channelId=tvp1");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        curl_easy_perform(easy);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(easy);
    std::printf("%-52s %d requests  %8.0f requests/s  %6.1f us each  (%zu connection)\n", "bare libcurl, one easy handle, blocking", count, count / seconds, seconds * 1e6 / count, server.connectionCount());
}

}

int main()
{
    // Comes before any other libcurl use and before the threads started below, as global setup is
    // not thread-safe in every libcurl build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    replyLatency();
    inputLatency();
    for (int round = 0; round < 2; ++round) {
        loopRate(1000);
        bareCurlRate(1000);
    }
    return 0;
}
