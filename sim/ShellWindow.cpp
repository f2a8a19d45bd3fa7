// The shell's window: its input (the mouse, the fingers of a touch screen, the keyboard, the
// window's own events) and the text input that follows the focused field.
#include "sim/Shell.h"

#include "sim/RemoteKeys.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace sim {

// Brings SDL's text input in line with the app's own keyboard state, and acts just when the two
// differ. Headless there is no window to type into, so nothing is done.
void Shell::syncTextInput()
{
    if (!m_screen->isWindow())
        return;
    const bool wanted = m_engine->native().keyboardShown();
    if (wanted == static_cast<bool>(SDL_IsTextInputActive()))
        return;
    if (!wanted) {
        SDL_StopTextInput();
        return;
    }
    // The input method's candidate window goes under the field.
    if (const engine::TextField* field = m_engine->native().keyboardFocus()) {
        const engine::Bounds b = field->contentBounds();
        // The corners go from content points through device pixels to window coordinates, the
        // units SDL expects. The size is taken after both conversions, so it carries both scales.
        const engine::Point topLeft = m_renderer->viewport.toPixels({ b.xMin, b.yMin });
        const engine::Point bottomRight = m_renderer->viewport.toPixels({ b.xMax, b.yMax });
        const auto a = m_screen->pixelsToWindow(topLeft), z = m_screen->pixelsToWindow(bottomRight);
        SDL_Rect rect { static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(z.x - a.x), static_cast<int>(z.y - a.y) };
        SDL_SetTextInputRect(&rect);
    }
    SDL_StartTextInput();
}

// The far edges are outside: on a screen 1080 pixels wide, x = 1079.5 is on it and x = 1080 is
// not.
bool Shell::onScreen(engine::Point pixel) const
{
    // A press in a letterbox strip is beside the phone's screen.
    return pixel.x >= 0 && pixel.y >= 0 && pixel.x < m_device.pixelWidth && pixel.y < m_device.pixelHeight;
}

engine::Point Shell::contentPointOfWindow(int x, int y) const
{
    // A finger that slides into a letterbox strip stays on the screen's edge.
    engine::Point pixel = m_screen->windowToPixels(x, y);
    // With a width of 1080, x = -40 becomes 0 and x = 1100 becomes 1079, so the result would pass
    // onScreen(). Presses test onScreen() before they convert; moves and releases come here
    // instead, so a touch that began can still end.
    pixel.x = std::clamp(pixel.x, 0.0, m_device.pixelWidth - 1.0);
    pixel.y = std::clamp(pixel.y, 0.0, m_device.pixelHeight - 1.0);
    return m_renderer->viewport.toContent(pixel);
}

// Empties SDL's queue and turns each event into the same calls the script uses, or into direct
// calls on the engine where a touch id or native text is involved.
void Shell::pumpWindowEvents()
{

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            finish();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
                // Remembered because SDL also sends RESTORED when a maximised window returns to
                // its normal size, and that must not resume an app that was never suspended here.
                m_minimised = true;
                suspend();
                break;
            case SDL_WINDOWEVENT_RESTORED:
                if (m_minimised) {
                    m_minimised = false;
                    resume();
                }
                m_renderer->invalidate();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A drag that leaves the window with the button held ends there.
                if (m_mouseDown) {
                    // Cleared before the cancel, so the button's later release finds no press and
                    // sends no second end.
                    m_mouseDown = false;
                    int x = 0, y = 0;
                    // A focus event carries no mouse position, so it is asked for.
                    SDL_GetMouseState(&x, &y);
                    const engine::Point p = contentPointOfWindow(x, y);
                    touch(engine::TouchPhase::cancelled, p.x, p.y);
                }
                // Fingers are cancelled at the place last stored for them. Once the map is
                // cleared, finger() ignores their later moves and lifts.
                for (const auto& [finger, down] : m_fingers)
                    m_engine->touch(engine::TouchPhase::cancelled, down.at.x, down.at.y, down.touchId);
                m_fingers.clear();
                break;
            default:
                // Other window events, such as a resize or an uncovered window, may leave the
                // picture out of date.
                m_renderer->invalidate();
                break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            m_renderer->invalidate();
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            finger(event.tfinger);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL's mouse copy of a finger: the finger itself comes as a finger event.
            if (event.button.which == SDL_TOUCH_MOUSEID)
                break;
            if (event.button.button == SDL_BUTTON_LEFT && !m_mouseDown) {
                // A press beside the screen leaves m_mouseDown false, so the moves and the release
                // that follow it are ignored too.
                const engine::Point pixel = m_screen->windowToPixels(event.button.x, event.button.y);
                if (!onScreen(pixel))
                    break;
                m_mouseDown = true;
                const engine::Point p = m_renderer->viewport.toContent(pixel);
                touch(engine::TouchPhase::began, p.x, p.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (m_mouseDown && event.motion.which != SDL_TOUCH_MOUSEID) {
                const engine::Point p = contentPointOfWindow(event.motion.x, event.motion.y);
                touch(engine::TouchPhase::moved, p.x, p.y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && m_mouseDown && event.button.which != SDL_TOUCH_MOUSEID) {
                m_mouseDown = false;
                const engine::Point p = contentPointOfWindow(event.button.x, event.button.y);
                touch(engine::TouchPhase::ended, p.x, p.y);
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = event.key.keysym.sym;
            // The remote has first claim on a key; one it takes does nothing else here.
            if (m_remoteKeys && m_remoteKeys->keyDown(k, event.key.repeat))
                break;
            // Escape and Return skip the key's automatic repeats, so holding them counts once.
            // Backspace lets repeats through, so holding it keeps deleting.
            if (k == SDLK_ESCAPE && !event.key.repeat)
                postKey({ "back", engine::KeyPhase::down });
            else if (k == SDLK_BACKSPACE)
                m_engine->native().pressBackspace();
            else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && !event.key.repeat)
                m_engine->native().pressReturn();
            else if (k == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) && m_engine->native().keyboardShown()) {
                // SDL hands over a copy that must be released with SDL_free, also when it is
                // empty.
                if (char* clip = SDL_GetClipboardText()) {
                    if (*clip)
                        typeText(clip);
                    SDL_free(clip);
                }
            }
            break;
        }
        case SDL_KEYUP:
            if (m_remoteKeys && m_remoteKeys->keyUp(event.key.keysym.sym))
                break;
            if (event.key.keysym.sym == SDLK_ESCAPE)
                postKey({ "back", engine::KeyPhase::up });
            break;
        case SDL_TEXTINPUT:
            typeText(event.text.text);
            break;
        case SDL_TEXTEDITING:
            // Text the input method is still composing; the committed text comes as SDL_TEXTINPUT.
            m_engine->native().setComposition(event.edit.text);
            break;
        default:
            break;
        }
    }
}

// Follows one finger from down to up through its entry in m_fingers, and sends its touches
// straight to the engine because they need an id.
void Shell::finger(const SDL_TouchFingerEvent& event)
{
    // A finger's place is a fraction of the window's size.
    int width = 1, height = 1;
    SDL_GetWindowSize(m_screen->window(), &width, &height);
    // On a window 800 wide, 0.5 becomes 400, a coordinate like those of the mouse events.
    const int x = static_cast<int>(std::lround(event.x * width)), y = static_cast<int>(std::lround(event.y * height));
    if (event.type == SDL_FINGERDOWN) {
        const engine::Point pixel = m_screen->windowToPixels(x, y);
        // A repeated down for a held finger must not replace its entry, or the touch id stored
        // there would never get its end.
        if (!onScreen(pixel) || m_fingers.contains(event.fingerId))
            return;
        // Each finger down is a touch of its own: the lowest id that neither another finger
        // nor the mouse (0) holds.
        int id = m_mouseDown ? 1 : 0;
        // With the mouse up and fingers holding 0 and 2, the search steps from 0 to 1 and stops,
        // so a lifted finger's id is used again.
        while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second.touchId == id; }))
            ++id;
        const engine::Point p = m_renderer->viewport.toContent(pixel);
        m_fingers[event.fingerId] = { id, p };
        m_engine->touch(engine::TouchPhase::began, p.x, p.y, id);
        return;
    }
    const auto it = m_fingers.find(event.fingerId);
    // Unknown here means it was put down beside the screen or cancelled when the window lost
    // focus.
    if (it == m_fingers.end())
        return;
    const engine::Point p = contentPointOfWindow(x, y);
    // Copied first, because erasing the entry below makes the iterator invalid.
    const int id = it->second.touchId;
    it->second.at = p;
    if (event.type == SDL_FINGERUP)
        m_fingers.erase(it);
    m_engine->touch(event.type == SDL_FINGERUP ? engine::TouchPhase::ended : engine::TouchPhase::moved, p.x, p.y, id);
}

}
