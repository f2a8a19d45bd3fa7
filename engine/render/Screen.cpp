/*
 * Draws frames through an SDL renderer that stands either on a memory surface or on a desktop
 * window. In a window, drawing goes to a texture of the device's size, which present() copies,
 * scaled and centred, to the window; off screen it goes straight into the surface. Whether
 * m_surface, m_target or m_window is set tells the methods which case applies. present() and both
 * coordinate conversions share placement(), so a mouse position maps to the pixel shown there.
 */
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Appends SDL's last error message, so call it before another SDL call can replace that message. A
// null `error` discards the text.
void setError(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + SDL_GetError();
}

}

std::unique_ptr<Screen> Screen::headless(int pixelWidth, int pixelHeight, std::string* error)
{
    std::unique_ptr<Screen> screen(new Screen);
    screen->m_width = pixelWidth;
    screen->m_height = pixelHeight;
    screen->m_surface = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!screen->m_surface) {
        setError(error, "cannot make an off-screen surface");
        return nullptr;
    }
    // The renderer draws into the surface's memory without owning it, so the surface has to
    // outlive it.
    screen->m_renderer = SDL_CreateSoftwareRenderer(screen->m_surface);
    if (!screen->m_renderer) {
        setError(error, "cannot make a software renderer");
        return nullptr;
    }
    return screen;
}

std::optional<Screen::DisplayMode> Screen::displayMode(std::string* error)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, "cannot start the video system");
        return std::nullopt;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        setError(error, "cannot tell the display's size");
        return std::nullopt;
    }
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0)
        dpi = 0;
    return DisplayMode { mode.w, mode.h, dpi };
}

std::unique_ptr<Screen> Screen::window(const std::string& title, int pixelWidth, int pixelHeight, std::string* error, WindowSize size)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, "cannot start the video system");
        return nullptr;
    }
    std::unique_ptr<Screen> screen(new Screen);
    screen->m_width = pixelWidth;
    screen->m_height = pixelHeight;

    // A phone screen is taller than most desktops: shrink the window to fit, never enlarge it.
    double scale = 1;
    SDL_Rect usable;
    // The factors leave part of the usable space free. A 1080 × 2400 device on a usable 1920 ×
    // 1040 gives min(1, 1.69, 0.399), so the window is 431 × 957, while m_target keeps the
    // device's full size.
    if (size == WindowSize::fitted && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        scale = std::min({ 1.0, 0.95 * usable.w / pixelWidth, 0.92 * usable.h / pixelHeight });
    const int w = std::max(1, static_cast<int>(std::lround(pixelWidth * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(pixelHeight * scale)));
    // The window is made for OpenGL and shown only once its renderer exists: a renderer that
    // needs another kind of window would otherwise replace the window the desktop already saw.
    const Uint32 flags = (size == WindowSize::fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE) | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    screen->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
    if (screen->m_window)
        screen->m_renderer = SDL_CreateRenderer(screen->m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // Reached when either the window or its renderer failed. The first window is destroyed before
    // its pointer is overwritten, or nothing could free it later.
    if (!screen->m_renderer) {
        // No OpenGL here: a plain window and the software renderer.
        if (screen->m_window)
            SDL_DestroyWindow(screen->m_window);
        screen->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!screen->m_window) {
            setError(error, "cannot open a window");
            return nullptr;
        }
        screen->m_renderer = SDL_CreateRenderer(screen->m_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!screen->m_renderer) {
        setError(error, "cannot make a renderer for the window");
        return nullptr;
    }
    screen->m_target = SDL_CreateTexture(screen->m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pixelWidth, pixelHeight);
    if (!screen->m_target) {
        setError(error, "cannot make the screen's picture");
        return nullptr;
    }
    SDL_SetTextureScaleMode(screen->m_target, SDL_ScaleModeLinear);
    SDL_ShowWindow(screen->m_window);
    return screen;
}

// Destroying a renderer frees its textures too, so the texture goes first; the surface and window
// stay until the renderer drawing on them is gone. The null checks let a factory that failed
// halfway drop its Screen.
Screen::~Screen()
{
    if (m_target)
        SDL_DestroyTexture(m_target);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
    if (m_window)
        SDL_DestroyWindow(m_window);
}

std::string Screen::rendererName() const
{
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(m_renderer, &info) == 0 && info.name ? info.name : "unknown";
}

// Needed before drawing a windowed frame, because present() leaves the window as the target. Off
// screen, the renderer's target is its surface throughout.
void Screen::beginFrame()
{
    if (m_target)
        SDL_SetRenderTarget(m_renderer, m_target);
}

// Uses the smaller of the two scales, so that the whole picture fits, and centres it. A 1080 ×
// 2400 device in a 1920 × 1080 output gets min(1.78, 0.45), so 486 × 1080 at x = 717, y = 0.
Screen::Placement Screen::placement() const
{
    int ow = m_width, oh = m_height;
    if (m_window)
        SDL_GetRendererOutputSize(m_renderer, &ow, &oh);
    const double scale = std::min(static_cast<double>(ow) / m_width, static_cast<double>(oh) / m_height);
    const int w = static_cast<int>(std::lround(m_width * scale));
    const int h = static_cast<int>(std::lround(m_height * scale));
    return { (ow - w) / 2, (oh - h) / 2, w, h };
}

void Screen::present()
{
    if (!m_window) {
        SDL_RenderPresent(m_renderer);
        return;
    }
    // The black clear paints the letterbox strips, which the copy leaves uncovered. The target and
    // draw colour stay changed afterwards.
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    const Placement p = placement();
    const SDL_Rect dst { p.x, p.y, p.w, p.h };
    SDL_RenderCopy(m_renderer, m_target, nullptr, &dst);
    SDL_RenderPresent(m_renderer);
}

SDL_Surface* Screen::readPixels() const
{
    if (m_surface)
        return SDL_DuplicateSurface(m_surface);
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!copy)
        return nullptr;
    // SDL reads from the current target, which after present() is the window. So m_target is bound
    // for the read and the previous target put back, even when the read fails.
    SDL_Texture* previous = SDL_GetRenderTarget(m_renderer);
    SDL_SetRenderTarget(m_renderer, m_target);
    const int failed = SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, copy->pixels, copy->pitch);
    SDL_SetRenderTarget(m_renderer, previous);
    if (failed != 0) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    return copy;
}

bool Screen::saveScreenshot(const std::filesystem::path& file, std::string* error) const
{
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    SDL_Surface* pixels = readPixels();
    if (!pixels) {
        setError(error, "cannot read the screen");
        return false;
    }
    const bool saved = IMG_SavePNG(pixels, file.string().c_str()) == 0;
    SDL_FreeSurface(pixels);
    if (!saved)
        setError(error, "cannot write " + file.string());
    return saved;
}

// Turns window points into output pixels, then removes the letterbox offset and the scale. With
// 960 points for 1920 pixels and the picture 486 wide at 717, x = 480 becomes 960, then (960 -
// 717) × 1080 / 486 = 540.
Point Screen::windowToPixels(int x, int y) const
{
    double ox = x, oy = y;
    if (m_window) {
        // Mouse positions are in window points; the renderer's output may have more pixels.
        int ww = 1, wh = 1, rw = 1, rh = 1;
        SDL_GetWindowSize(m_window, &ww, &wh);
        SDL_GetRendererOutputSize(m_renderer, &rw, &rh);
        ox = x * static_cast<double>(rw) / std::max(1, ww);
        oy = y * static_cast<double>(rh) / std::max(1, wh);
    }
    const Placement p = placement();
    return { (ox - p.x) * m_width / std::max(1, p.w), (oy - p.y) * m_height / std::max(1, p.h) };
}

// Undoes windowToPixels() in reverse order: column 540 becomes 717 + 243 = 960 output pixels, then
// 480 points. Nothing is rounded.
Point Screen::pixelsToWindow(Point pixel) const
{
    const Placement p = placement();
    double ox = p.x + pixel.x * p.w / std::max(1, m_width), oy = p.y + pixel.y * p.h / std::max(1, m_height);
    if (m_window) {
        int ww = 1, wh = 1, rw = 1, rh = 1;
        SDL_GetWindowSize(m_window, &ww, &wh);
        SDL_GetRendererOutputSize(m_renderer, &rw, &rh);
        ox = ox * ww / std::max(1, rw);
        oy = oy * wh / std::max(1, rh);
    }
    return { ox, oy };
}

}
