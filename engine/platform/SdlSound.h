#pragma once

#include "engine/core/Scheduler.h"
#include "engine/platform/Sound.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

// Event sounds on SDL's own audio: WAV files decoded once into the mixing format, up to
// `voices` of them mixed at once, so that sounds overlap instead of cutting each other off.
// Everything the base class records is recorded too.
//  - The device is opened by the first sound that plays and closed once closeAfterMs have
//    passed without one: an open device wakes SDL's audio thread for every buffer, paused or
//    not, and a still app should not wake at all. A run of clicks keeps it open.
//  - Opening and closing the device, and starting a sound's voice, happen on a thread of the
//    sound's own, made by the first sound: SDL lets a closing device play out two buffers
//    first, tens of milliseconds that play() must not wait for.
//  - Without audio (none present, or refused) nothing is heard and nothing fails; a notice
//    says so once.
class SdlSound final : public Sound {
public:
    static constexpr int voices = 8;
    static constexpr double closeAfterMs = 1000;

    // Sound files are looked up under `resourceDir`; the device is closed from a timer of
    // `scheduler`; notices go to `log` (a missing file, no audio), or to standard error without one.
    SdlSound(Scheduler& scheduler, std::filesystem::path resourceDir, std::function<void(std::string_view)> log = {});
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // The id of the loaded sound, or -1 when the file is missing or unreadable (without audio
    // the file is only recorded, and its id is valid).
    int load(const std::string& file) override;
    // Records the sound and hands it to the sound's thread; returns at once.
    void play(int id) override;
    void setVolume(double volume) override;

    // Whether sounds can be heard: SDL's audio started (and no device refused).
    bool isAudible() const { return m_audible; }
    // Whether the device is open (a sound plays, or played less than closeAfterMs ago); the
    // sound's thread opens and closes it a moment after play() and the closing timer.
    bool isOpen() const { return m_open.load(); }
    // Whether a sound is playing or about to.
    bool isPlaying() const { return m_playing.load() > 0; }

private:
    struct Voice {
        const uint8_t* data = nullptr; // null: free
        size_t left = 0;
    };
    enum class Request { play, close, stop };
    struct Order {
        Request request;
        const uint8_t* data = nullptr;
        size_t size = 0;
    };

    static void mix(void* self, uint8_t* stream, int length);
    // The sound's thread: carries out the orders, in order.
    void work();
    bool openDevice();
    void send(Order order);
    void closeWhenQuiet();
    void note(const std::string& line) const;

    Scheduler& m_scheduler;
    std::filesystem::path m_resourceDir;
    std::function<void(std::string_view)> m_log;
    std::vector<std::vector<uint8_t>> m_samples; // by id, in the mixing format; empty without audio
    Voice m_voices[voices];                      // the audio thread's and the sound thread's, under the device's lock
    std::atomic<int> m_playing { 0 };            // voices asked for and not yet played out
    std::atomic<int> m_mixVolume { 128 };
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_refused { false }; // the device could not be opened; m_refusal says why
    std::string m_refusal;
    TimerHandle m_closing;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_ordered;
    std::deque<Order> m_orders;
    uint32_t m_device = 0; // the sound thread's
    bool m_audible = false;
    bool m_startedAudio = false;
};

}
