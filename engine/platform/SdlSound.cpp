/*
 * Plays decoded WAV samples through three threads. The caller's thread loads sounds, records plays
 * and queues orders; a worker takes the orders one by one, opens or closes the device and fills
 * free voices; SDL's audio thread calls mix(), which adds the voices up and frees those that have
 * ended. The queue is guarded by m_mutex, the voices by the device's lock, and the counts and
 * flags that cross threads are atomic. Sample buffers must stay in place while a voice or a queued
 * order points into them.
 */
#include "engine/platform/SdlSound.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace engine {

namespace {

// What every sound is converted to when loaded, and what the device is opened with (SDL
// converts for the hardware when it wants another format).
constexpr int mixRate = 44100;
constexpr SDL_AudioFormat mixFormat = AUDIO_S16SYS;
constexpr int mixChannels = 2;
// Two bytes to each 16-bit sample: 44100 * 2 * 2 = 176400.
constexpr int bytesPerSecond = mixRate * mixChannels * 2;
// A small buffer keeps a click close to the touch that made it.
constexpr int bufferFrames = 1024;

// The WAV file's samples in the mixing format; empty when it cannot be read.
std::vector<uint8_t> decodeWav(const std::filesystem::path& path, std::string& error)
{
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    // The file is closed here, whatever SDL makes of it.
    SDL_RWops* file = SDL_RWFromFile(path.string().c_str(), "rb");
    if (!file || !SDL_LoadWAV_RW(file, 0, &spec, &data, &length)) {
        error = SDL_GetError();
        if (file)
            SDL_RWclose(file);
        return {};
    }
    SDL_RWclose(file);
    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, mixFormat, mixChannels, mixRate) < 0) {
        error = SDL_GetError();
        SDL_FreeWAV(data);
        return {};
    }
    // SDL converts in place, so the buffer must have room for the largest stage of the conversion,
    // len_mult times the input. From 16-bit mono at the mixing rate, 1000 bytes become 2000.
    std::vector<uint8_t> samples(static_cast<size_t>(length) * static_cast<size_t>(std::max(1, convert.len_mult)));
    std::copy_n(data, length, samples.begin());
    SDL_FreeWAV(data);
    convert.buf = samples.data();
    convert.len = static_cast<int>(length);
    if (convert.needed && SDL_ConvertAudio(&convert) != 0) {
        error = SDL_GetError();
        return {};
    }
    // The buffer was sized for the largest stage; only the converted bytes are sound, and the rest
    // would be played as noise or silence.
    samples.resize(static_cast<size_t>(convert.needed ? convert.len_cvt : convert.len));
    if (samples.empty())
        error = "no samples";
    return samples;
}

}

SdlSound::SdlSound(Scheduler& scheduler, std::filesystem::path resourceDir, std::function<void(std::string_view)> log)
    : m_scheduler(scheduler)
    , m_resourceDir(std::move(resourceDir))
    , m_log(std::move(log))
{
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            note(std::string("sound: no audio (") + SDL_GetError() + "), sounds are recorded only");
            return;
        }
        // Remembered so that the destructor shuts down only an audio subsystem started here, not
        // one that the program had running already.
        m_startedAudio = true;
    }
    m_audible = true;
    setVolume(volume);
}

SdlSound::~SdlSound()
{
    // The order matters: the timer's callback uses this object, so it goes first. The stop order
    // then makes the worker close the device, which ends the calls to mix(), and only after the
    // join may the members and the audio subsystem go.
    m_closing.cancel();
    if (m_worker.joinable()) {
        send({ Request::stop });
        m_worker.join();
    }
    if (m_startedAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::note(const std::string& line) const
{
    if (m_log)
        m_log(line);
    else
        std::cerr << line << "\n";
}

int SdlSound::load(const std::string& file)
{
    const std::filesystem::path path = m_resourceDir / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        note("WARNING: sound not found: " + path.string());
        return -1;
    }
    std::vector<uint8_t> samples;
    if (m_audible) {
        std::string why;
        samples = decodeWav(path, why);
        if (samples.empty()) {
            note("WARNING: sound unreadable: " + path.string() + ": " + why);
            return -1;
        }
    }
    // Files that failed have returned by now, so an id is given only to a sound that is kept, and
    // the same id indexes both loaded and m_samples.
    const int id = Sound::load(file);
    // Playing voices point into the samples of their sound, which a move leaves in place.
    m_samples.resize(loaded.size());
    m_samples[static_cast<size_t>(id)] = std::move(samples);
    return id;
}

void SdlSound::play(int id)
{
    if (id < 0 || id >= static_cast<int>(loaded.size()))
        return;
    Sound::play(id);
    // The worker finds out that the device is refused, so the notice comes with the next play()
    // after that. Clearing m_audible keeps it from being repeated.
    if (m_audible && m_refused.load()) {
        note("sound: no audio device (" + m_refusal + "), sounds are recorded only");
        m_audible = false;
    }
    const std::vector<uint8_t>& samples = m_samples[static_cast<size_t>(id)];
    if (!m_audible || samples.empty() || volume <= 0)
        return;
    if (!m_worker.joinable())
        m_worker = std::thread([this] { work(); });
    // Counted before the order is sent: the worker may give the count back at once, and a close
    // order still in the queue must see that a sound is coming.
    ++m_playing;
    send({ Request::play, samples.data(), samples.size() });
    m_closing.cancel();
    // The sound's length plus the quiet time: 88200 bytes last 500 ms, so the timer fires after
    // 1500 ms. Each play replaces the previous timer.
    m_closing = m_scheduler.after(1000.0 * static_cast<double>(samples.size()) / bytesPerSecond + closeAfterMs, [this] { closeWhenQuiet(); });
}

void SdlSound::closeWhenQuiet()
{
    // An earlier, longer sound may outlast the latest one, whose length set the timer; then look
    // again later.
    if (isPlaying())
        m_closing = m_scheduler.after(closeAfterMs, [this] { closeWhenQuiet(); });
    else
        send({ Request::close });
}

void SdlSound::send(Order order)
{
    {
        std::lock_guard lock(m_mutex);
        m_orders.push_back(order);
    }
    m_ordered.notify_one();
}

void SdlSound::work()
{
    for (;;) {
        Order order;
        {
            std::unique_lock lock(m_mutex);
            m_ordered.wait(lock, [this] { return !m_orders.empty(); });
            order = m_orders.front();
            m_orders.pop_front();
        }
        switch (order.request) {
        case Request::play: {
            bool started = false;
            if (openDevice()) {
                // Keeps mix() from running while a voice is being filled in.
                SDL_LockAudioDevice(m_device);
                // every voice busy: this one is simply not heard
                if (Voice* free = std::find_if(std::begin(m_voices), std::end(m_voices), [](const Voice& v) { return !v.data; }); free != std::end(m_voices)) {
                    *free = { order.data, order.size };
                    started = true;
                }
                SDL_UnlockAudioDevice(m_device);
            }
            // An order that got no voice gives its count back; otherwise isPlaying() would stay
            // true and the device would never be closed for quiet.
            if (!started)
                --m_playing;
            break;
        }
        case Request::close:
        case Request::stop:
            // A sound asked for since the closing was ordered keeps the device.
            if (m_device != 0 && (order.request == Request::stop || m_playing.load() == 0)) {
                SDL_CloseAudioDevice(m_device);
                m_device = 0;
                m_open = false;
            }
            if (order.request == Request::stop)
                return;
            break;
        }
    }
}

bool SdlSound::openDevice()
{
    if (m_device != 0 || m_refused.load())
        return m_device != 0;
    SDL_AudioSpec wanted {};
    wanted.freq = mixRate;
    wanted.format = mixFormat;
    wanted.channels = mixChannels;
    wanted.samples = bufferFrames;
    wanted.callback = &SdlSound::mix;
    wanted.userdata = this;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        // Written before m_refused is set, as play() reads the text on another thread once it sees
        // the flag.
        m_refusal = SDL_GetError();
        m_refused = true;
        return false;
    }
    m_open = true;
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlSound::mix(void* self, uint8_t* stream, int length)
{
    auto& sound = *static_cast<SdlSound*>(self);
    std::fill_n(stream, length, uint8_t(0));
    const int volume = sound.m_mixVolume.load();
    for (Voice& voice : sound.m_voices) {
        if (!voice.data)
            continue;
        // With a buffer of 4096 bytes, a voice of 5000 gives 4096 now and 904 in the next call,
        // which frees it.
        const size_t n = std::min(voice.left, static_cast<size_t>(length));
        SDL_MixAudioFormat(stream, voice.data, mixFormat, static_cast<Uint32>(n), volume);
        voice.data += n;
        voice.left -= n;
        if (voice.left == 0) {
            voice.data = nullptr;
            --sound.m_playing;
        }
    }
}

void SdlSound::setVolume(double value)
{
    Sound::setVolume(std::clamp(value, 0.0, 1.0));
    // SDL's full volume is 128, so 0.5 becomes 64. The atomic carries it to the audio thread.
    m_mixVolume = static_cast<int>(std::lround(volume * SDL_MIX_MAXVOLUME));
}

}
