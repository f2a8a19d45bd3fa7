#pragma once

#include "engine/anim/Transitions.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Scheduler.h"
#include "engine/display/Display.h"
#include "engine/native/Native.h"
#include "engine/net/Http.h"
#include "engine/net/Udp.h"
#include "engine/platform/Analytics.h"
#include "engine/platform/Device.h"
#include "engine/platform/Files.h"
#include "engine/platform/Network.h"
#include "engine/platform/Sound.h"
#include "engine/platform/System.h"

#include <functional>
#include <memory>

namespace engine {

// Everything the app may use of the platform, built once and handed to the app. The shell
// builds one on the real clock with the real transports; tests build one on the virtual clock
// with scripted transports (engine/testing/TestEngine.h).
class Engine {
public:
    struct Parts {
        std::unique_ptr<Clock> clock;
        Files files;
        DeviceInfo device;
        std::function<std::unique_ptr<HttpClient>(Scheduler&)> makeHttp;
        std::function<std::unique_ptr<UdpNetwork>(Scheduler&)> makeUdp;
        std::unique_ptr<NetworkMonitor> network;
        std::function<std::unique_ptr<Sound>(Scheduler&)> makeSound; // null: sounds are only recorded
        std::unique_ptr<TextMeasurer> measurer; // null: estimated sizes
        PictureDecoder decodePicture;           // null: every picture is missing (engine/render/PictureFiles.h decodes)
    };

    explicit Engine(Parts parts);
    ~Engine();

    Clock& clock() { return *m_clock; }
    Scheduler& scheduler() { return *m_scheduler; }
    Transitions& transitions() { return *m_transitions; }
    Stage& stage() { return *m_stage; }
    Display& display() { return *m_display; }
    PictureLoader& pictures() { return *m_pictures; }
    Native& native() { return *m_native; }
    HttpClient& http() { return *m_http; }
    UdpNetwork& udp() { return *m_udp; }
    NetworkMonitor& network() { return *m_network; }
    System& system() { return m_system; }
    const Files& files() const { return m_files; }
    const DeviceInfo& device() const { return m_device; }
    Console& console() { return m_console; }
    Sound& sound() { return *m_sound; }
    Analytics& analytics() { return *m_analytics; }

    // Feeds a touch phase at content coordinates, stamped with the current time.
    void touch(TouchPhase phase, double x, double y, int touchId = 0);

private:
    Console m_console;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Transitions> m_transitions;
    Files m_files;
    DeviceInfo m_device;
    std::unique_ptr<TextMeasurer> m_measurer;
    std::unique_ptr<Stage> m_stage;
    std::unique_ptr<PictureLoader> m_pictures;
    std::unique_ptr<Display> m_display;
    std::unique_ptr<Native> m_native;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<UdpNetwork> m_udp;
    std::unique_ptr<NetworkMonitor> m_network;
    System m_system;
    std::unique_ptr<Sound> m_sound;
    std::unique_ptr<Analytics> m_analytics;
};

}
