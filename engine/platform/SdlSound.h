#pragma once

#include "engine/core/Scheduler.h"
#include "engine/platform/Sound.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

// Event sounds on SDL's own audio: WAV files decoded once into the mixing format, up to
// `voices` of them mixed at once, so that sounds overlap instead of cutting each other off.
// Everything the base class records is recorded too.
//  - The device is opened by the first sound that plays and closed, on a thread of its own,
//    once closeAfterMs have passed without one: an open device wakes SDL's audio thread for
//    every buffer, paused or not, and a still app should not wake at all. A run of clicks
//    keeps it open.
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
    void play(int id) override;
    void setVolume(double volume) override;

    // Whether sounds can be heard: SDL's audio started.
    bool isAudible() const { return m_audible; }
    // Whether the device is open (a sound plays, or played less than closeAfterMs ago).
    bool isOpen() const { return m_device != 0; }
    // Whether a sound is being mixed.
    bool isPlaying() const { return m_playing.load() > 0; }

private:
    struct Voice {
        const uint8_t* data = nullptr; // null: free
        size_t left = 0;
    };

    static void mix(void* self, uint8_t* stream, int length);
    bool open();
    void closeWhenQuiet();
    // Waits for the device being closed, if any, to be gone.
    void finishClosing();
    void note(const std::string& line) const;

    Scheduler& m_scheduler;
    std::filesystem::path m_resourceDir;
    std::function<void(std::string_view)> m_log;
    std::vector<std::vector<uint8_t>> m_samples; // by id, in the mixing format; empty without audio
    Voice m_voices[voices];                      // the audio thread's, under the device's lock
    std::atomic<int> m_playing { 0 };
    std::atomic<int> m_mixVolume { 128 };
    uint32_t m_device = 0;
    TimerHandle m_closing;
    std::thread m_closer; // closes the last device
    bool m_audible = false;
    bool m_startedAudio = false;
};

}
