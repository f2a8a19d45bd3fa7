#include "engine/platform/SdlSound.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace engine;

namespace {

struct SdlSoundTest : ::testing::Test {
    VirtualClock clock;
    Scheduler scheduler { clock };
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kalvo-sound-test-" + std::to_string(getpid()));
    std::vector<std::string> notes;
    std::function<void(std::string_view)> log = [this](std::string_view line) { notes.emplace_back(line); };

    SdlSoundTest()
    {
        std::filesystem::create_directories(dir / "Audio");
        writeClick(dir / "Audio" / "click.wav");
        std::ofstream(dir / "Audio" / "broken.wav") << "not a sound";
    }
    ~SdlSoundTest() override
    {
        std::filesystem::remove_all(dir);
        unsetenv("SDL_AUDIODRIVER");
    }

    // 20 ms of a 1 kHz tone, 16-bit mono PCM.
    static void writeClick(const std::filesystem::path& file)
    {
        const uint32_t rate = 22050, samples = rate / 50;
        std::ofstream out(file, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + samples * 2);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out << "data";
        u32(samples * 2);
        for (uint32_t i = 0; i < samples; ++i)
            u16(static_cast<uint16_t>(static_cast<int16_t>((i / 11) % 2 ? 8000 : -8000)));
    }
};

}

TEST_F(SdlSoundTest, SoundsLoadPlayAndFollowTheMasterVolume)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlSound sound(scheduler, dir, log);
    ASSERT_TRUE(sound.isAudible());
    const int click = sound.load("Audio/click.wav");
    ASSERT_GE(click, 0);
    EXPECT_EQ(sound.load("Audio/missing.wav"), -1);
    EXPECT_EQ(sound.load("Audio/broken.wav"), -1);
    EXPECT_EQ(notes.size(), 2u);
    for (int i = 0; i < 12; ++i) // more than there are channels: the extra ones are simply not heard
        sound.play(click);
    sound.play(42);
    EXPECT_EQ(sound.played.size(), 12u);
    sound.setVolume(2);
    EXPECT_DOUBLE_EQ(sound.volume, 1);
    sound.setVolume(0);
    sound.play(click);
    EXPECT_EQ(sound.played.size(), 13u);
}

TEST_F(SdlSoundTest, WithoutAnAudioDeviceSoundsAreOnlyRecorded)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSound sound(scheduler, dir, log);
    EXPECT_FALSE(sound.isAudible());
    ASSERT_FALSE(notes.empty());
    const int click = sound.load("Audio/click.wav");
    ASSERT_GE(click, 0);
    sound.play(click);
    EXPECT_EQ(sound.played, (std::vector<std::string> { "Audio/click.wav" }));
    EXPECT_EQ(sound.load("Audio/missing.wav"), -1);
}

TEST_F(SdlSoundTest, TheDeviceIsOpenOnlyWhileSoundsPlay)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlSound sound(scheduler, dir, log);
    ASSERT_TRUE(sound.isAudible());
    const int click = sound.load("Audio/click.wav");
    ASSERT_GE(click, 0);
    // The sound's thread opens and closes the device a moment after it is asked to.
    auto eventually = [](const std::function<bool()>& holds) {
        for (int i = 0; i < 200 && !holds(); ++i)
            SDL_Delay(10);
        return holds();
    };
    // Loaded, nothing played yet: no device, so that SDL's audio thread does not wake.
    EXPECT_FALSE(sound.isOpen());
    sound.play(click);
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_TRUE(eventually([&] { return sound.isOpen(); }));
    // The click is short: it is mixed out, the device stays open a second for the next one.
    EXPECT_TRUE(eventually([&] { return !sound.isPlaying(); }));
    scheduler.advance(900);
    EXPECT_TRUE(sound.isOpen());
    sound.play(click);
    EXPECT_TRUE(sound.isPlaying());
    scheduler.advance(1010); // the second click's 20 ms and most of the second after it
    SDL_Delay(50);
    EXPECT_TRUE(sound.isOpen());
    EXPECT_TRUE(eventually([&] { return !sound.isPlaying(); }));
    scheduler.advance(20);
    EXPECT_TRUE(eventually([&] { return !sound.isOpen(); }));
    // The next sound opens it again.
    sound.play(click);
    EXPECT_TRUE(eventually([&] { return sound.isOpen() && !sound.isPlaying(); }));
}
