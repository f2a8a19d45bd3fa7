#pragma once

#include "engine/display/Geometry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

// Where frames are drawn: the simulated device's screen at its own pixel size, either off
// screen (a software renderer on a surface: no display, works with SDL_VIDEODRIVER=dummy) or
// in a desktop window that shows it scaled to fit, letterboxed.
//
// A frame: beginFrame(), draw into renderer(), present(). The last frame drawn stays readable
// (screenshots) until the next one.
class Screen {
public:
    // Null, with `error` set, when SDL cannot make the surface or the window.
    static std::unique_ptr<Screen> headless(int pixelWidth, int pixelHeight, std::string* error = nullptr);
    enum class WindowSize { fitted, fullscreen };
    // A window of the device's size: `fitted`, made smaller when the desktop is smaller, and
    // resizable; `fullscreen`, filling the display (a device of the display's size fills it
    // pixel for pixel).
    static std::unique_ptr<Screen> window(const std::string& title, int pixelWidth, int pixelHeight, std::string* error = nullptr, WindowSize size = WindowSize::fitted);

    // The first display's size in pixels and its density (0 when the system does not say).
    struct DisplayMode {
        int pixelWidth = 0;
        int pixelHeight = 0;
        double dpi = 0;
    };
    // Starts the video system; unset, with `error` set, when there is no display.
    static std::optional<DisplayMode> displayMode(std::string* error = nullptr);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    SDL_Renderer* renderer() const { return m_renderer; }
    // The picture drawn off screen (the software renderer's target); null in a window.
    SDL_Surface* surface() const { return m_surface; }
    SDL_Window* window() const { return m_window; }
    bool isWindow() const { return m_window != nullptr; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    // The SDL renderer's name ("software", "opengl", ...).
    std::string rendererName() const;

    // Makes the device-sized picture the renderer's target.
    void beginFrame();
    // Shows the picture (a window scales it in); nothing to do off screen.
    void present();

    // A copy of the last frame (ARGB8888), owned by the caller; null on failure.
    SDL_Surface* readPixels() const;
    // Writes the last frame as a PNG file, making its folder; false (with `error`) on failure.
    bool saveScreenshot(const std::filesystem::path& file, std::string* error = nullptr) const;

    // A mouse position in window coordinates as a device pixel; outside 0..width, 0..height
    // when it lies in a letterbox strip.
    Point windowToPixels(int x, int y) const;
    // A device pixel in window coordinates (where a text field stands, for input methods).
    Point pixelsToWindow(Point pixel) const;

private:
    Screen() = default;
    struct Placement {
        int x, y, w, h;
    };
    Placement placement() const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr; // off screen
    SDL_Texture* m_target = nullptr;  // in a window
    int m_width = 0;
    int m_height = 0;
};

}
