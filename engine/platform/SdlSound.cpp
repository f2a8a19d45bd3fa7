#include "engine/platform/SdlSound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

namespace engine {

namespace {

// The mixer's device, paused while no channel plays (set once the device is open).
std::atomic<SDL_AudioDeviceID> mixerDevice { 0 };

// On the audio thread, when a sound ends: the device pauses once nothing else plays. SDL's
// device lock, held while mixing, is recursive, so pausing from here is allowed.
void SDLCALL onChannelFinished(int)
{
    if (const SDL_AudioDeviceID device = mixerDevice.load(); device != 0 && Mix_Playing(-1) == 0)
        SDL_PauseAudioDevice(device, 1);
}

}

SdlSound::SdlSound(std::filesystem::path resourceDir, std::function<void(std::string_view)> log)
    : m_resourceDir(std::move(resourceDir))
    , m_log(std::move(log))
{
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            note(std::string("sound: no audio (") + SDL_GetError() + "), sounds are recorded only");
            return;
        }
        m_startedAudio = true;
    }
    // The mixer does not tell its device: it is the one that was not playing before.
    std::vector<SDL_AudioDeviceID> before;
    for (SDL_AudioDeviceID id = 2; id < 32; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            before.push_back(id);
    }
    // A small buffer keeps a click close to the touch that made it.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        note(std::string("sound: no audio device (") + Mix_GetError() + "), sounds are recorded only");
        return;
    }
    m_open = true;
    for (SDL_AudioDeviceID id = 2; id < 32 && m_device == 0; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED && std::find(before.begin(), before.end(), id) == before.end())
            m_device = id;
    }
    // Nothing plays yet: the device waits paused, costing nothing between sounds.
    if (m_device != 0) {
        SDL_PauseAudioDevice(m_device, 1);
        mixerDevice = m_device;
        Mix_ChannelFinished(onChannelFinished);
    }
    Mix_AllocateChannels(channels);
    setVolume(volume);
}

void SdlSound::note(const std::string& line) const
{
    if (m_log)
        m_log(line);
    else
        std::cerr << line << "\n";
}

SdlSound::~SdlSound()
{
    if (m_open) {
        Mix_ChannelFinished(nullptr);
        mixerDevice = 0;
        Mix_HaltChannel(-1);
        for (Mix_Chunk* chunk : m_chunks) {
            if (chunk)
                Mix_FreeChunk(chunk);
        }
        Mix_CloseAudio();
    }
    if (m_startedAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlSound::load(const std::string& file)
{
    const std::filesystem::path path = m_resourceDir / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        note("WARNING: sound not found: " + path.string());
        return -1;
    }
    Mix_Chunk* chunk = nullptr;
    if (m_open) {
        // The file is closed here, not by the mixer, which leaves it open when it cannot
        // read the sound.
        SDL_RWops* file = SDL_RWFromFile(path.string().c_str(), "rb");
        chunk = file ? Mix_LoadWAV_RW(file, 0) : nullptr;
        if (file)
            SDL_RWclose(file);
        if (!chunk) {
            note("WARNING: sound unreadable: " + path.string() + ": " + Mix_GetError());
            return -1;
        }
    }
    const int id = Sound::load(file);
    m_chunks.resize(loaded.size(), nullptr);
    m_chunks[static_cast<size_t>(id)] = chunk;
    return id;
}

void SdlSound::play(int id)
{
    if (id < 0 || id >= static_cast<int>(loaded.size()))
        return;
    Sound::play(id);
    if (Mix_Chunk* chunk = m_chunks[static_cast<size_t>(id)]; chunk && volume > 0) {
        // every channel busy: this one is simply not heard
        if (Mix_PlayChannel(-1, chunk, 0) >= 0 && m_device != 0)
            SDL_PauseAudioDevice(m_device, 0);
    }
}

bool SdlSound::isPlaying() const
{
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
}

void SdlSound::setVolume(double value)
{
    Sound::setVolume(std::clamp(value, 0.0, 1.0));
    if (m_open)
        Mix_MasterVolume(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

}
