#pragma once

#include <string>
#include <vector>

namespace engine {

// Short event sounds with a master volume. The base class only records what was played
// (tests, headless runs); the shell's one (engine/platform/SdlSound.h) also plays it.
class Sound {
public:
    virtual ~Sound() = default;
    // Loads a sound file (relative to the resources); returns its id, or -1.
    virtual int load(const std::string& file)
    {
        loaded.push_back(file);
        return static_cast<int>(loaded.size()) - 1;
    }
    virtual void play(int id)
    {
        if (id >= 0 && id < static_cast<int>(loaded.size()))
            played.push_back(loaded[static_cast<size_t>(id)]);
    }
    // Master volume 0 to 1.
    virtual void setVolume(double volume) { this->volume = volume; }

    double volume = 1;
    std::vector<std::string> loaded;
    std::vector<std::string> played;
};

}
