// Frames drawn over the last one, only where something changed, and in bands at once, against
// the same frames drawn whole and in one piece: every pixel must be the same.
#include "RenderFixture.h"

#include "engine/native/Native.h"

#include <filesystem>
#include <functional>

using namespace engine;

namespace {

// Objects of every kind, overlapping, some in a group, one clipped by a container.
struct Scene {
    // Kept so that a step can reach the object by name; both scenes have their own set, since a
    // display object belongs to one engine.
    Rect* back;
    Group* group;
    RoundedRect* box;
    Text* label;
    Rect* turned;
    Line* line;
    Image* glass;
    Image* opaque;
    Image* pulsing;
    Container* clip;
    Rect* row;
    Text* wrapped;
    TextField* field;
    // Null until the step "an object appeared" sets it; the next step removes that object, so
    // those two have to stay in this order.
    DisplayObject* added = nullptr;

    // Creation order is stacking order, so the later objects overlap the earlier ones. `clear` and
    // `solid` are file names in the engine's temporary folder, and the files must be there before
    // a Scene is built.
    Scene(Engine& e, const std::string& clear, const std::string& solid)
    {
        auto& d = e.display();
        back = &d.newRect(e.stage(), 160, 240, 300, 400);
        back->setFillColor(0.9, 0.95, 1);
        group = &d.newGroup(e.stage());
        box = &d.newRoundedRect(*group, 100, 100, 80, 40, 8);
        // Many fills here are translucent. A part redrawn over the last frame without first
        // restoring what lies under it would blend twice and come out a different colour from the
        // reference.
        box->setFillColor(0.2, 0.6, 0.9, 0.7);
        box->strokeWidth = 2;
        // The stroke fades from opaque to fully clear, so leftover pixels under its clear end
        // would show.
        box->strokeGradient = VerticalGradient { { 0, 0, 0, 1 }, { 1, 1, 1, 0 } };
        label = &d.newText(*group, "Kanał 1", 100, 100, "Roboto-Regular", 14);
        label->setFillColor(0.1, 0.1, 0.1);
        turned = &d.newRect(e.stage(), 200, 150, 60, 12);
        turned->setFillColor(0.9, 0.2, 0.2, 0.8);
        turned->rotation = 20;
        line = &d.newLine(e.stage(), 20, 300, 120, 340);
        line->append({ 200, 310 });
        line->strokeWidth = 3;
        line->setStrokeColor(0.3, 0.3, 0.8);
        glass = &d.newImage(e.stage(), clear, BaseDir::temporary);
        glass->x = 120;
        glass->y = 120;
        opaque = &d.newImage(e.stage(), solid, BaseDir::temporary);
        opaque->x = 130;
        opaque->y = 110;
        pulsing = &d.newImage(e.stage(), clear, BaseDir::temporary);
        pulsing->x = 250;
        pulsing->y = 320;
        clip = &d.newContainer(e.stage(), 100, 30);
        // The row is 160 units wide in a container of 100, so 30 units are cut off at each side. A
        // change of the row must not paint outside the container.
        clip->x = 160;
        clip->y = 420;
        row = &d.newRect(*clip, 0, 0, 160, 20);
        row->setFillColor(0.1, 0.7, 0.2, 0.9);
        wrapped = &d.newMultilineText(e.stage(), "Wprowadź ręcznie adres IP Twojego Kalvo Playera", 160, 380, 150, 0, "Roboto-Light", 12, TextAlign::center);
        wrapped->setFillColor(0.2, 0.2, 0.2);
        // The field is made through native(), not display(). That is why the renderers are handed
        // the Native object besides the stage: the focused field and its caret are part of the
        // picture to compare.
        field = &e.native().newTextField(e.stage(), 160, 60, 200, 30);
        field->setText("192.168.1.");
    }
};

// The fixture's engine is drawn over the last frame; a second engine with the same scene is
// drawn whole every frame on its own screen (its own pictures and textures), for reference.
struct DamageTest : RenderFixture {
    // Declaration order matters: the renderer uses this engine's fonts and the screen below, so it
    // is created after both and destroyed before them.
    TestEngine u { TestEngine::Options { .realFonts = true } };
    std::unique_ptr<Screen> wholeScreen = Screen::headless(640, 960);
    std::unique_ptr<Renderer> whole = std::make_unique<Renderer>(wholeScreen->renderer(), *u.fonts());

    DamageTest()
    {
        // Viewport and background are taken from the renderer under test; any difference in them
        // would show up as differing pixels in every frame.
        whole->viewport = renderer->viewport;
        whole->background = renderer->background;
        whole->drawDirectlyInto(wholeScreen->surface());
        // The reference in one piece, the frames under test cut into bands: the cut must not show.
        whole->bands = 1;
        // Five bands put several seams across the scene, whatever number of cores the machine
        // running the test has.
        renderer->bands = 5;
    }

    // Draws the frame both ways; the number of pixels that differ (all four channels).
    int drawAndCompare(double timeMs)
    {
        // Both frames get the same `timeMs`, so whatever depends on time, such as the caret, is in
        // the same phase in both. Only the first goes through drawIfChanged, which may reuse the
        // last frame; draw() paints the reference from nothing each time.
        screen->beginFrame();
        renderer->drawIfChanged(t->stage(), &t->native(), timeMs);
        screen->present();
        wholeScreen->beginFrame();
        whole->draw(u->stage(), &u->native(), timeMs);
        wholeScreen->present();
        // The pictures are read after present(), when both frames are finished. The surfaces
        // belong to the caller and are freed below.
        SDL_Surface* a = screen->readPixels();
        SDL_Surface* b = wholeScreen->readPixels();
        int differing = 0;
        for (int y = 0; y < a->h; ++y) {
            // Rows are found by `pitch`, which counts bytes and may be more than four times the
            // width, so the step is made on a byte pointer before the cast to whole pixels. Each
            // surface uses its own pitch, but the loops take width and height from `a`, so both
            // screens must have the same size.
            const auto* ra = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
            const auto* rb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
            for (int x = 0; x < a->w; ++x)
                differing += ra[x] != rb[x];
        }
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
        return differing;
    }
};

TEST_F(DamageTest, FramesDrawnOverTheLastAreThoseDrawnWhole)
{
    const std::string clear = writePicture("clear.png", 40, 40, { 0xff000080u, 0x00ff00ffu, 0x0000ffffu, 0x00000000u });
    const std::string solid = writePicture("solid.png", 30, 20, { 0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0xffff00ffu });
    // The second engine has a temporary folder of its own and looks for its pictures there.
    // Copying the files, instead of writing them again, gives both scenes the same bytes.
    std::filesystem::copy_file(t->files().temporaryDir / clear, u->files().temporaryDir / clear);
    std::filesystem::copy_file(t->files().temporaryDir / solid, u->files().temporaryDir / solid);
    // Built after the copies, because the constructor opens the pictures by name.
    Scene partial(t.engine(), clear, solid), reference(u.engine(), clear, solid);

    using Step = std::function<void(Scene&, Engine&, Renderer&)>;
    // The steps are cumulative: each one changes the scene as the previous ones left it. "Shown
    // again, moved" needs "hidden" before it, and "an opaque picture moved over others" puts back
    // the alpha that the step before lowered to 0.6. A step inserted or moved therefore changes
    // what the later ones test. The renderer is passed in for changes that are not in the scene,
    // such as the status bar.
    const std::vector<std::pair<const char*, Step>> steps {
        { "nothing", [](Scene&, Engine&, Renderer&) {} },
        { "a box moved", [](Scene& s, Engine&, Renderer&) { s.box->x += 7; } },
        { "a group moved", [](Scene& s, Engine&, Renderer&) { s.group->x += 3.5; s.group->y -= 2; } },
        { "a text changed", [](Scene& s, Engine&, Renderer&) { s.label->setText("Kanał 12"); } },
        { "opacity changed", [](Scene& s, Engine&, Renderer&) { s.glass->alpha = 0.5; s.opaque->alpha = 0.6; } },
        { "an opaque picture moved over others", [](Scene& s, Engine&, Renderer&) { s.opaque->x += 11; s.opaque->alpha = 1; } },
        // Past a few sizes in a row a picture is scaled by the renderer as it is drawn.
        { "a picture scaled each frame, 1", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.13; } },
        { "a picture scaled each frame, 2", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.27; } },
        { "a picture scaled each frame, 3", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 0.91; } },
        { "a picture scaled each frame, 4", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.41; } },
        { "a picture scaled each frame, 5", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.53; } },
        { "a picture scaled each frame, 6", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.67; } },
        { "a picture scaled each frame, 7", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.79; } },
        { "a scaled picture beside a change", [](Scene& s, Engine&, Renderer&) { s.pulsing->xScale = s.pulsing->yScale = 1.93; s.turned->x = 250; s.turned->y = 300; } },
        { "a scaled picture under a change", [](Scene& s, Engine&, Renderer&) { s.turned->rotation = 5; } },
        { "an object turned", [](Scene& s, Engine&, Renderer&) { s.turned->rotation = 47; } },
        { "brought to the front", [](Scene& s, Engine&, Renderer&) { s.glass->toFront(); } },
        { "brought over its neighbour", [](Scene& s, Engine&, Renderer&) { s.box->toFront(); } },
        { "hidden", [](Scene& s, Engine&, Renderer&) { s.label->isVisible = false; } },
        { "shown again, moved", [](Scene& s, Engine&, Renderer&) { s.label->isVisible = true; s.label->x = 40; } },
        { "an object appeared", [](Scene& s, Engine& e, Renderer&) {
             // The half-transparent square lands on the moved box, so its appearing and its
             // disappearing both need the objects under it to be painted again.
             auto& r = e.display().newRect(e.stage(), 90, 130, 50, 50);
             r.setFillColor(1, 0.5, 0, 0.5);
             s.added = &r;
         } },
        { "an object disappeared", [](Scene& s, Engine&, Renderer&) { s.added->removeSelf(); } },
        { "a clipped row scrolled", [](Scene& s, Engine&, Renderer&) { s.row->x -= 9; } },
        { "the clip moved", [](Scene& s, Engine&, Renderer&) { s.clip->y -= 4.5; } },
        { "a wrapped text moved by half a unit", [](Scene& s, Engine&, Renderer&) { s.wrapped->x += 0.5; } },
        { "a line bent", [](Scene& s, Engine&, Renderer&) { s.line->append({ 260, 200 }); } },
        { "a field focused", [](Scene& s, Engine& e, Renderer&) { e.native().setKeyboardFocus(s.field); } },
        { "the caret blinked", [](Scene&, Engine&, Renderer&) {} },
        { "typed", [](Scene& s, Engine&, Renderer&) { s.field->setText("192.168.1.5"); } },
        { "the status bar shown", [](Scene&, Engine&, Renderer& r) { r.statusBar.visible = true; } },
        { "much changed at once", [](Scene& s, Engine&, Renderer&) { s.back->setFillColor(1, 1, 0.9); s.group->x += 30; } },
        { "after a whole frame", [](Scene& s, Engine&, Renderer&) { s.box->y += 3; } },
    };
    // Guards the test itself: if the renderer redrew everything each time, the pixels would still
    // match and damage tracking would go untested.
    int drawnInPart = 0;
    double timeMs = 0;
    for (auto& [name, step] : steps) {
        // The same change goes to both scenes, each with its own engine and renderer, before
        // either is drawn. A step must give the same result both times it is run.
        step(partial, t.engine(), *renderer);
        step(reference, u.engine(), *whole);
        // The clock also moves for steps that change no object. "The caret blinked" relies on
        // this: its step is empty, and only the 600 ms since the frame before it alter the
        // picture.
        timeMs += 600; // past a blink of the caret
        // EXPECT, not ASSERT, so that one wrong frame does not hide the results of the later
        // steps; the step's name tells which one failed.
        EXPECT_EQ(drawAndCompare(timeMs), 0) << name;
        // Read after the comparison, so that the stats are those of the frame just drawn. The
        // threshold below leaves room for whole frames: of the 32 steps, up to 12 may be drawn
        // whole.
        drawnInPart += !renderer->stats().wholeFrame;
    }
    // Most of those frames were drawn in part.
    EXPECT_GE(drawnInPart, 20);
}

}
