#pragma once

#include "engine/platform/Sound.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace engine {

// Event sounds on SDL_mixer: short files (WAV, OGG) decoded once, each play on a free
// channel, so that sounds overlap instead of cutting each other off. Everything the base
// class records is recorded too. Without an audio device (none present, or refused) nothing
// is heard and nothing fails. The device is paused while no sound plays.
class SdlSound final : public Sound {
public:
    static constexpr int channels = 8;

    // Sound files are looked up under `resourceDir`; notices go to `log` (a missing file, no
    // device), or to standard error without one.
    explicit SdlSound(std::filesystem::path resourceDir, std::function<void(std::string_view)> log = {});
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // The id of the loaded sound, or -1 when the file is missing or unreadable (without a
    // device the file is only recorded, and its id is valid).
    int load(const std::string& file) override;
    void play(int id) override;
    void setVolume(double volume) override;

    // Whether an audio device is open.
    bool isAudible() const { return m_open; }
    // Whether the device is running (a sound plays, or has just ended).
    bool isPlaying() const;

private:
    void note(const std::string& line) const;

    std::filesystem::path m_resourceDir;
    std::function<void(std::string_view)> m_log;
    std::vector<Mix_Chunk*> m_chunks; // by id; null without a device
    unsigned m_device = 0; // SDL's id of the mixer's device, 0 when unknown
    bool m_open = false;
    bool m_startedAudio = false;
};

}
