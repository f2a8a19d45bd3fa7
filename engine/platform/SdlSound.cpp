#include "engine/platform/SdlSound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace engine {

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
    // A small buffer keeps a click close to the touch that made it.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        note(std::string("sound: no audio device (") + Mix_GetError() + "), sounds are recorded only");
        return;
    }
    m_open = true;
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
    if (Mix_Chunk* chunk = m_chunks[static_cast<size_t>(id)]; chunk && volume > 0)
        Mix_PlayChannel(-1, chunk, 0); // every channel busy: this one is simply not heard
}

void SdlSound::setVolume(double value)
{
    Sound::setVolume(std::clamp(value, 0.0, 1.0));
    if (m_open)
        Mix_MasterVolume(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
}

}
