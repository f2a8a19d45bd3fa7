/*
 * Draws three test pictures in code, saves them as PNG files and builds a scene that tries out the
 * engine's drawing, text, input and native widgets. The constructor writes the pictures, builds
 * the scene from them and then hooks up the frame and key callbacks; the destructor unhooks these
 * and removes the scene. Objects that callbacks touch later are held as weak handles and looked up
 * at each use, so one that is gone is skipped. Frames move a badge and a strip of tiles by elapsed
 * time, while typing and alert answers share one label.
 */
#include "sim/Demo.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Components run from 0 to 1. The float divisor matters: with integers 155 / 255 would be 0.
const engine::Color blue { 0, 155 / 255.0f, 1, 1 };
const engine::Color grey { 40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1 };

// Needs a surface of 32 bits a pixel, locked by the caller, and x and y inside it, as nothing is
// checked here.
void setPixel(SDL_Surface* s, int x, int y, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    // The pitch counts bytes and may include padding, so the row is found on a byte pointer before
    // the cast to whole pixels.
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    row[x] = SDL_MapRGBA(s->format, r, g, b, a);
}

// A round badge: a radial gradient from light to dark blue with a white ring, transparent
// outside, so that turning and scaling show smooth edges.
void drawBadge(SDL_Surface* s)
{
    // The centre lies between pixels when the width is even: for 120 pixels c is 59.5 and the
    // radius 58, which leaves a small margin around the disc.
    const double c = (s->w - 1) / 2.0, radius = s->w / 2.0 - 2;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const double d = std::hypot(x - c, y - c) / radius;
            // The distance to the rim in pixels, cut to 0..1, serves as alpha: a pixel half a unit
            // inside the rim gets 0.5, one outside gets 0. This one-pixel ramp is what smooths the
            // edge.
            const double edge = std::clamp((1 - d) * radius, 0.0, 1.0);
            const bool ring = d > 0.78 && d < 0.86;
            const bool bar = std::abs(y - c) < radius * 0.12 && std::abs(x - c) < radius * 0.55;
            // Falls from 255 in the middle to 102 at the rim (d = 1). The clamp keeps the value in
            // a byte's range before the cast, also for corners where d is above 1.
            const auto shade = static_cast<Uint8>(std::clamp(255 * (1 - 0.6 * d), 0.0, 255.0));
            if (ring || bar)
                setPixel(s, x, y, 255, 255, 255, static_cast<Uint8>(255 * edge));
            else
                setPixel(s, x, y, static_cast<Uint8>(shade / 5), static_cast<Uint8>(shade * 0.6), shade, static_cast<Uint8>(255 * edge));
        }
    }
}

// A landscape: sky gradient, sun and hills.
void drawPhoto(SDL_Surface* s)
{
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const double t = static_cast<double>(y) / s->h;
            // The skyline's y in this column: two sine waves around 0.62 of the height, so between
            // 0.45 and 0.79 of it, or 90 to 158 for a height of 200. As y grows downwards, a
            // larger y is ground.
            const double hill = s->h * (0.62 + 0.12 * std::sin(x * 0.035) + 0.05 * std::sin(x * 0.11 + 1));
            const bool sun = std::hypot(x - s->w * 0.72, y - s->h * 0.3) < s->h * 0.13;
            if (y > hill)
                setPixel(s, x, y, static_cast<Uint8>(40 + 30 * t), static_cast<Uint8>(120 + 60 * (1 - t)), 60, 255);
            else if (sun)
                setPixel(s, x, y, 255, 210, 80, 255);
            else
                setPixel(s, x, y, static_cast<Uint8>(120 + 100 * t), static_cast<Uint8>(170 + 60 * t), 250, 255);
        }
    }
}

// Four frames of 80 × 80 in one row: circles of four colours, the frame number as dots.
void drawSheet(SDL_Surface* s)
{
    const Uint8 colors[4][3] { { 230, 60, 60 }, { 60, 180, 80 }, { 240, 190, 40 }, { 60, 110, 230 } };
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            // Indexes the four colours, so the surface must not be wider than 320 pixels.
            const int frame = x / 80;
            // Coordinates from the middle of the frame's own 80-pixel cell, running from -39.5 to
            // 39.5, so each circle is drawn alike wherever its cell lies.
            const double fx = x % 80 - 39.5, fy = y - 39.5;
            const double d = std::hypot(fx, fy);
            const auto alpha = static_cast<Uint8>(255 * std::clamp(36 - d, 0.0, 1.0));
            bool dot = false;
            // Frame n gets n + 1 dots, 14 apart and centred as a row: frame 2 has them at -14, 0
            // and 14, frame 3 at -21, -7, 7 and 21. With a radius of 5 they neither touch nor
            // reach the circle's edge.
            for (int k = 0; k <= frame; ++k)
                dot |= std::hypot(fx - (k - frame / 2.0) * 14, fy) < 5;
            if (dot)
                setPixel(s, x, y, 255, 255, 255, alpha);
            else
                setPixel(s, x, y, colors[frame][0], colors[frame][1], colors[frame][2], alpha);
        }
    }
}

// Creates a surface, lets `draw` fill it and saves it as a PNG. False means that the surface could
// not be made or the file not written; the surface is freed in either outcome of the save.
bool writePicture(const std::filesystem::path& file, int w, int h, void (*draw)(SDL_Surface*))
{
    // RGBA32 gives the four bytes a pixel that setPixel writes, with an alpha channel for the
    // transparent edges.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        return false;
    // The draw functions write to the pixel memory directly, which SDL allows for some surfaces
    // only while they are locked.
    SDL_LockSurface(s);
    draw(s);
    SDL_UnlockSurface(s);
    const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}

Demo::Demo(engine::Engine& engine)
    : m_engine(engine)
{
    // Has to come before build(), which loads these files by name.
    writePictures();
    build();
    // Taken before the frame listener is added, so that animate() counts its time from here and
    // the motion starts near zero.
    m_startMs = engine.clock().nowMs();
    m_frames = engine.scheduler().onFrame([this](double t) { animate(t); });
    engine.system().onKey = [this](const engine::KeyEvent& key) { return onKey(key); };
    engine.system().statusBarVisible = true;
}

Demo::~Demo()
{
    // The frame, timer and key callbacks capture `this`, so they are detached before the members
    // go. The engine is only borrowed and must outlive the demo.
    m_frames.cancel();
    m_indicatorOff.cancel();
    m_engine.system().onKey = nullptr;
    m_engine.native().setKeyboardFocus(nullptr);
    // The timer that would have hidden the indicator has just been cancelled, so it is hidden
    // here.
    m_engine.native().setActivityIndicator(false);
    if (auto* root = m_root.get())
        root->removeSelf();
}

void Demo::writePictures()
{
    const auto& files = m_engine.files();
    writePicture(files.path("demo-badge.png", engine::BaseDir::temporary), 120, 120, drawBadge);
    writePicture(files.path("demo-photo.png", engine::BaseDir::temporary), 320, 200, drawPhoto);
    writePicture(files.path("demo-sheet.png", engine::BaseDir::temporary), 320, 80, drawSheet);
}

// Builds a button whose face and label sit at the group's origin, so that scaling the group
// shrinks both together. `onRelease` runs when a touch ends inside the button, not when it is
// cancelled or ends elsewhere.
engine::Group& Demo::button(engine::Group& parent, double x, double y, double width, const std::string& label, std::function<void()> onRelease)
{
    auto& display = m_engine.display();
    auto& group = display.newGroup(parent);
    group.x = x;
    group.y = y;
    auto& face = display.newRoundedRect(group, 0, 0, width, 30, 6);
    face.fill = blue;
    face.strokeWidth = 1;
    face.strokeGradient = engine::VerticalGradient { { 1, 1, 1, 0.8f }, { 0, 0.3f, 0.6f, 1 } };
    auto& text = display.newText(group, label, 0, 0, "Roboto-Bold", 13);
    text.setFillColor(1, 1, 1);
    // The listener is stored in the group it acts on, so it keeps a weak handle and looks the
    // group up at each event.
    engine::Weak<engine::Group> weak(group);
    group.touchListener = [this, weak, onRelease = std::move(onRelease)](engine::TouchEvent& e) {
        auto* g = weak.get();
        if (!g)
            return true;
        if (e.phase == engine::TouchPhase::began) {
            // The focus is tied to this touch's id, so that the finger that pressed the button is
            // also the one followed to its release.
            m_engine.stage().setFocus(g, e.id);
            g->xScale = g->yScale = 0.94;
        } else if (e.phase == engine::TouchPhase::ended || e.phase == engine::TouchPhase::cancelled) {
            // Restored before the test below, because the point is converted through the group's
            // scale. At 0.94 a point 44 units from the middle would become about 46.8 and miss a
            // button 90 wide, whose half is 45.
            g->xScale = g->yScale = 1;
            const bool inside = g->localBounds().contains(g->contentToLocal({ e.x, e.y }));
            if (e.phase == engine::TouchPhase::ended && inside)
                onRelease();
        }
        return true;
    };
    return group;
}

// Lays the scene out from top to bottom: `y` is the middle of the current row and each section
// moves it on. Later objects are added after earlier ones, which is why the background comes
// first.
void Demo::build()
{
    auto& display = m_engine.display();
    auto& native = m_engine.native();
    const double w = display.contentWidth(), h = display.contentHeight();
    // iOS and the simulator draw the status bar over the app; Android keeps its own above it.
    const double top = m_engine.device().platform != engine::PlatformKind::android ? m_engine.system().statusBarContentHeight : 0;
    const auto tmp = engine::BaseDir::temporary;
    // The scene's objects go under this one group, so the destructor can take them down by
    // removing it.
    auto& root = display.newGroup(display.stage());
    m_root = engine::Weak<engine::Group>(root);

    auto& background = display.newRect(root, w / 2, h / 2, w, h);
    background.setFillColor(0.95, 0.96, 0.98);
    auto& header = display.newRect(root, w / 2, top + 18, w, 36);
    header.fill = blue;
    auto& title = display.newText(root, "Kalvo Player Pilot — demo silnika", w / 2, top + 18, "Roboto-Bold", 15);
    title.setFillColor(1, 1, 1);

    // Pictures: as drawn, turning, faded, tinted; a photo cut by a container; a missing one.
    double y = top + 72;
    auto& badge = display.newImage(root, "demo-badge.png", tmp);
    badge.x = 40;
    badge.y = y;
    auto& spinning = display.newImage(root, "demo-badge.png", tmp);
    spinning.x = 110;
    spinning.y = y;
    spinning.xScale = 1.3;
    spinning.yScale = 0.8;
    m_spinning = engine::Weak<engine::Image>(spinning);
    auto& faded = display.newImage(root, "demo-badge.png", tmp);
    faded.x = 180;
    faded.y = y;
    faded.alpha = 0.35;
    auto& tinted = display.newImageRect(root, "demo-badge.png", 44, 44, tmp);
    tinted.x = 240;
    tinted.y = y;
    tinted.setFillColor(1, 0.5, 0.3);
    auto& missing = display.newImageRect(root, "not-there.png", 36, 36, tmp); // a download that never came: a placeholder
    missing.x = w - 30;
    missing.y = y;

    // Shapes: turned and faded rectangles, outlines with gradients, a polyline.
    y += 58;
    // Four squares turned by 0, 15, 30 and 45 degrees, with alpha falling from 1 to 0.34.
    for (int i = 0; i < 4; ++i) {
        auto& r = display.newRect(root, 30 + i * 36, y, 28, 28);
        r.rotation = i * 15.0;
        r.alpha = 1 - i * 0.22;
        r.setFillColor(0.9, 0.25 + i * 0.15, 0.2);
    }
    auto& row = display.newRoundedRect(root, 205, y, 80, 34, 2);
    row.setFillColor(1, 1, 1);
    row.strokeWidth = 1;
    // Ends in the same blue with alpha 0, so the outline fades out without changing its hue.
    row.strokeGradient = engine::VerticalGradient { blue, { blue.r, blue.g, blue.b, 0 } };
    auto& ring = display.newRoundedRect(root, w - 40, y, 50, 40, 12);
    ring.setFillColor(1, 1, 1, 0.6);
    ring.strokeWidth = 5;
    ring.strokeGradient = engine::VerticalGradient { { 0.9f, 0.1f, 0.2f, 1 }, { 0.1f, 0.2f, 0.9f, 1 } };
    ring.rotation = -10;
    auto& zigzag = display.newLine(root, 10, y + 34, 40, y + 24);
    // The line starts with points 0 and 1; the loop adds 2 to 10. Even points lie at y + 34 and
    // odd ones at y + 24, and x goes in steps of 30 from 70 to 310.
    for (int i = 2; i <= 10; ++i)
        zigzag.append({ 10 + i * 30.0, y + (i % 2 ? 24 : 34) });
    zigzag.setStrokeColor(blue.r, blue.g, blue.b);
    zigzag.strokeWidth = 2.5;

    // Clipping: the photo and a strip of tiles slide inside a window of the container.
    y += 72;
    auto& clip = display.newContainer(root, w - 40, 60);
    clip.x = w / 2;
    clip.y = y;
    auto& photo = display.newImageRect(clip, "demo-photo.png", w - 40, 140, tmp);
    photo.y = 20;
    auto& strip = display.newGroup(clip);
    // Tiles 32 wide every 40 units, from -220 to 220. The row is longer than a 280-unit window
    // even when animate() shifts it by 60, so its ends stay hidden at a content width of 320.
    for (int i = 0; i < 12; ++i) {
        auto& tile = display.newRoundedRect(strip, -220 + i * 40.0, 18, 32, 24, 5);
        tile.setFillColor(0.2 + 0.06 * i, 0.3, 0.9 - 0.05 * i, 0.85);
    }
    m_strip = engine::Weak<engine::Group>(strip);
    // Added to the root, not to the container, so that its outline is not clipped; the transparent
    // fill lets the container show through.
    auto& frame = display.newRect(root, w / 2, y, w - 40, 60);
    frame.setFillColor(0, 0, 0, 0);
    frame.strokeWidth = 1;
    frame.setStrokeColor(0.3, 0.3, 0.35);

    // Texts in the app's fonts, Polish letters included.
    y += 50;
    auto& sounds = display.newText(root, "Dźwięki aplikacji", 20, y, "Roboto-Light", 16);
    sounds.anchorX = 0;
    sounds.fill = grey;
    auto& nameLabel = display.newText(root, "Wprowadź nazwę tego urzdzenia:", 20, y + 22, "Helvetica", 14);
    nameLabel.anchorX = 0;
    nameLabel.fill = grey;
    auto& pangram = display.newText(root, "Zażółć gęślą jaźń", 20, y + 44, "RobotoCondensed-Bold", 16);
    pangram.anchorX = 0;
    pangram.fill = blue;
    auto& paragraph = display.newMultilineText(root, "Menu > Ustawienia > Informacje i diagnostyka > Diagnostyka Kalvo Player", w / 2, y + 74, w - 40, 0, "Roboto-Regular", 12,
        engine::TextAlign::center);
    paragraph.fill = grey;

    // A text field and what it last reported.
    y += 110;
    auto& field = native.newTextField(root, w / 2, y, w - 40, 30);
    field.placeholder = "Nazwa urządzenia";
    // Converts 14 content units to the points that the field's font size is given in: at 0.5 units
    // per point this is 28.
    field.fontSize = 14 / native.contentUnitsPerPoint();
    auto& inputLabel = display.newText(root, "pole: dotknij, aby pisać", w / 2, y + 24, "Roboto-Light", 11);
    inputLabel.fill = grey;
    m_inputLabel = engine::Weak<engine::Text>(inputLabel);
    field.userInput = [this](const engine::TextInputEvent& e) {
        // Indexed by the phase's enum value, so the order of the names must follow the enum's.
        static const char* phases[] { "began", "editing", "submitted", "ended" };
        // Typing "a" gives `editing "a"`. The field's whole text is left out here and added only
        // for the label and the console.
        m_lastInput = std::string(phases[static_cast<int>(e.phase)]) + (e.newCharacters.empty() ? "" : " \"" + e.newCharacters + "\"") + (e.numDeleted ? " -1" : "");
        if (auto* label = m_inputLabel.get())
            label->setText("pole: " + m_lastInput + " = \"" + e.text + "\"");
        m_engine.console().write("demo: field " + m_lastInput + " = \"" + e.text + "\"");
        if (e.phase == engine::TextInputEvent::Phase::submitted)
            m_engine.native().setKeyboardFocus(nullptr);
    };

    // Controls: an alert, the activity indicator, a sprite that steps through its frames.
    y = std::max(y + 62, h - 26);
    button(root, 60, y, 90, "Alert", [this] {
        m_engine.native().showAlert("Kalvo Player Pilot", "Brak aktywnego połączenia z siecią WiFi.", { "OK", "Anuluj" }, [this](int b) {
            if (auto* label = m_inputLabel.get())
                label->setText("alert: przycisk " + std::to_string(b));
            m_engine.console().write("demo: alert button " + std::to_string(b));
        });
    });
    button(root, 160, y, 90, "Spinner", [this] {
        m_engine.native().setActivityIndicator(true);
        // Drops the timer of an earlier press, so the two seconds count from the latest one:
        // presses at 0 and 1500 ms hide the indicator at 3500 ms, not at 2000.
        m_indicatorOff.cancel();
        m_indicatorOff = m_engine.scheduler().after(2000, [this] { m_engine.native().setActivityIndicator(false); });
    });
    auto sheet = std::make_shared<engine::ImageSheet>();
    sheet->picture = display.pictures().load(m_engine.files().path("demo-sheet.png", tmp));
    // Must match the layout that drawSheet paints: four cells of 80 pixels in a picture of 320 by
    // 80.
    sheet->frameWidth = sheet->frameHeight = 80;
    sheet->frameCount = 4;
    // Each sequence holds a single frame, so choosing a sequence amounts to choosing a picture;
    // names count from 0, frames from 1.
    auto& sprite = display.newSprite(root, sheet, { { "dot_0", 1 }, { "dot_1", 2 }, { "dot_2", 3 }, { "dot_3", 4 } });
    sprite.x = 250;
    sprite.y = y;
    sprite.xScale = sprite.yScale = 0.45;
    m_sprite = engine::Weak<engine::Sprite>(sprite);
    sprite.tapListener = [this](engine::TapEvent&) {
        // The remainder keeps the name within dot_0 to dot_3; a frame number of 4 leads back to
        // dot_0.
        if (auto* s = m_sprite.get())
            s->setSequence("dot_" + std::to_string(s->frame() % 4));
        return true;
    };
}

// Both positions are computed from the elapsed time, not added up frame by frame, so late or
// dropped frames do not change the speed.
void Demo::animate(double frameTime)
{
    const double t = (frameTime - m_startMs) / 1000;
    // 45 degrees a second, a full turn in 8 seconds; after 10 seconds 450 is wrapped to 90.
    if (auto* spinning = m_spinning.get())
        spinning->rotation = std::fmod(t * 45, 360);
    if (auto* strip = m_strip.get())
        strip->x = 60 * std::sin(t * 0.8);
}

bool Demo::onKey(const engine::KeyEvent& key)
{
    // Acts on the release of the back key alone. Its press is still reported as handled, while
    // other keys return false.
    if (key.keyName != "back" || key.phase != engine::KeyPhase::up)
        return key.keyName == "back";
    // A back key while the question is still open is swallowed, so that alerts do not pile up.
    if (m_exitAsked)
        return true;
    m_exitAsked = true;
    m_engine.console().write("demo: back key");
    m_engine.native().showAlert("Kalvo Player Pilot", "Czy chcesz wyjść z aplikacji?", { "Tak", "Nie" }, [this](int b) {
        // Cleared for either answer, so that after "Nie" the back key can ask again. Buttons count
        // from 1, which makes "Tak" the one that exits.
        m_exitAsked = false;
        if (b == 1)
            m_engine.system().exitApp();
    });
    return true;
}

}
