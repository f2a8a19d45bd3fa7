/*
 * Checks what the renderer puts on the screen by drawing small scenes and sampling pixels whose
 * colour follows from the geometry. Scenes are built with display(), rect() and the native
 * controls, then drawn with the fixture's draw(). Two tests call drawIfChanged() instead and look
 * at its answer and the texture count, not at colours. Sample points are content units, except in
 * the letterbox test, which also reads raw screen pixels. They mostly lie a little inside or
 * outside an edge, so that its smoothing does not decide the result.
 */
#include "RenderFixture.h"

#include "engine/native/Native.h"

using namespace engine;

namespace {

struct RendererTest : RenderFixture {
    Display& display() { return t->display(); }
    // x and y give the centre, not a corner: a width of 40 at x = 100 reaches from 80 to 120. The
    // reference returned lets a test move, turn or hide the rectangle afterwards.
    Rect& rect(Group& parent, double x, double y, double w, double h, Color color)
    {
        auto& r = display().newRect(parent, x, y, w, h);
        r.fill = color;
        return r;
    }
};

const Color red { 1, 0, 0, 1 };
const Color blue { 0, 0, 1, 1 };

}

TEST_F(RendererTest, ARectangleFillsItsBoxAndNothingElse)
{
    // Covers 80 to 120 across and 90 to 110 down. The samples are the centre, a point one unit
    // inside the top left corner, and two points five units beyond the right and bottom edges.
    rect(t->stage(), 100, 100, 40, 20, red);
    draw();
    EXPECT_TRUE(at(100, 100).near(255, 0, 0)) << at(100, 100);
    EXPECT_TRUE(at(81, 91).near(255, 0, 0)) << at(81, 91);
    EXPECT_TRUE(at(125, 100).near(255, 255, 255)) << at(125, 100);
    EXPECT_TRUE(at(100, 115).near(255, 255, 255)) << at(100, 115);
}

TEST_F(RendererTest, GroupTransformsAndOpacityMultiplyDownTheTree)
{
    auto& outer = display().newGroup(t->stage());
    outer.x = 100;
    outer.y = 200;
    outer.alpha = 0.5;
    auto& inner = display().newGroup(outer);
    // The group's scale applies to its children's positions as well as their sizes, so the
    // rectangle's x of 10 becomes 20.
    inner.xScale = inner.yScale = 2;
    auto& r = rect(inner, 10, 0, 10, 10, blue);
    // The alphas multiply: 0.5 × 0.5 = 0.25. Blue at a quarter over white leaves red and green at
    // 255 × 0.75 = 191.
    r.alpha = 0.5;
    draw();
    // At 100 + 2 × 10 = 120, 20 wide; a quarter of blue over white.
    EXPECT_TRUE(at(120, 200).near(191, 191, 255)) << at(120, 200);
    EXPECT_TRUE(at(128, 208).near(191, 191, 255)) << at(128, 208);
    // The box ends at x = 130, so this point lies two units outside it; with the scale left out of
    // the position or the size, the points above would miss the box.
    EXPECT_TRUE(at(132, 200).near(255, 255, 255)) << at(132, 200);
}

TEST_F(RendererTest, RotationTurnsShapesClockwise)
{
    // A bar 100 wide and 10 high, turned by 90°, stands upright.
    auto& bar = rect(t->stage(), 160, 240, 100, 10, red);
    bar.rotation = 90;
    draw();
    // Upright, the bar covers 155 to 165 across and 190 to 290 down. The second point lay on the
    // bar before the turn and must now be empty.
    EXPECT_TRUE(at(160, 200).near(255, 0, 0)) << at(160, 200);
    EXPECT_TRUE(at(200, 240).near(255, 255, 255)) << at(200, 240);
    // At 45° its end lies down and to the right (y grows downwards).
    bar.rotation = 45;
    draw();
    EXPECT_TRUE(at(160 + 30, 240 + 30).near(255, 0, 0)) << at(190, 270);
    // The mirror image of the point above: a turn the other way would put the bar here. Both
    // points are about 42 units from the centre, within the bar's half length of 50.
    EXPECT_TRUE(at(160 + 30, 240 - 30).near(255, 255, 255)) << at(190, 210);
}

TEST_F(RendererTest, HiddenAndTransparentObjectsAreNotDrawn)
{
    auto& hidden = rect(t->stage(), 50, 50, 20, 20, red);
    hidden.isVisible = false;
    auto& clear = rect(t->stage(), 150, 50, 20, 20, red);
    clear.alpha = 0;
    // The rectangle in this group is itself visible and opaque, so the group's flag alone has to
    // keep it off the screen.
    auto& group = display().newGroup(t->stage());
    group.isVisible = false;
    rect(group, 250, 50, 20, 20, red);
    draw();
    EXPECT_TRUE(at(50, 50).near(255, 255, 255));
    EXPECT_TRUE(at(150, 50).near(255, 255, 255));
    EXPECT_TRUE(at(250, 50).near(255, 255, 255));
}

TEST_F(RendererTest, NestedContainersClipToTheIntersectionOfTheirBoxes)
{
    // Containers centred at (100, 100), 100 × 100, and inside it one shifted right by 40.
    auto& outer = display().newContainer(t->stage(), 100, 100);
    outer.x = outer.y = 100;
    // A child's position counts from its container's centre, so this box covers 90 to 190 across,
    // against 50 to 150 for the outer one. Both cover 50 to 150 down, which leaves 90 to 150 by 50
    // to 150 in common.
    auto& inner = display().newContainer(outer, 100, 100);
    inner.x = 40;
    // Far larger than either container and lying under every point sampled below, so white there
    // can come only from clipping.
    rect(inner, 0, 0, 400, 400, red);
    draw();
    EXPECT_TRUE(at(120, 100).near(255, 0, 0)) << at(120, 100);   // in both
    EXPECT_TRUE(at(80, 100).near(255, 255, 255)) << at(80, 100); // only in the outer one
    EXPECT_TRUE(at(160, 100).near(255, 255, 255)) << at(160, 100); // only in the inner one
    EXPECT_TRUE(at(120, 160).near(255, 255, 255)) << at(120, 160); // below both
    // Drawing after the containers is not clipped any more.
    rect(t->stage(), 300, 400, 10, 10, blue);
    // The blue rectangle lies outside both containers and comes after them in the tree, so a clip
    // box left in force would hide it.
    draw();
    EXPECT_TRUE(at(300, 400).near(0, 0, 255));
}

TEST_F(RendererTest, OutlinesStraddleTheEdgeAndGradientsRunTopToBottom)
{
    // Covers 110 to 210 across and 190 to 290 down. The corner's arc is centred at (120, 200), and
    // the box's own corner is about 14 units from there, beyond the outline's outer radius of 12.
    auto& box = display().newRoundedRect(t->stage(), 160, 240, 100, 100, 10);
    // An alpha of 0 keeps the inside empty, so the centre shows the background and the outline is
    // judged by itself.
    box.fill = { 1, 1, 1, 0 };
    box.strokeWidth = 4;
    box.strokeGradient = VerticalGradient { red, blue };
    draw();
    // Left edge at x = 110: the outline covers 108 to 112.
    EXPECT_TRUE(at(110, 200).near(230, 0, 25, 30)) << at(110, 200);
    // Nine tenths of the way down, the gradient is one tenth red and nine tenths blue, about 25
    // and 230; the sample at y = 200 is the reverse. The wide tolerance leaves room for where
    // exactly the gradient starts.
    EXPECT_TRUE(at(110, 280).near(25, 0, 230, 30)) << at(110, 280);
    EXPECT_TRUE(at(110, 240).near(128, 0, 128, 20)) << at(110, 240);
    EXPECT_TRUE(at(160, 240).near(255, 255, 255)) << at(160, 240);
    EXPECT_TRUE(at(106, 240).near(255, 255, 255)) << at(106, 240);
    // The rounded corner leaves the box's very corner empty.
    EXPECT_TRUE(at(110, 190).near(255, 255, 255)) << at(110, 190);
}

TEST_F(RendererTest, LinesHaveTheirWidth)
{
    auto& line = display().newLine(t->stage(), 20, 100, 220, 100);
    line.setStrokeColor(0, 0, 1);
    // Half the width lies on each side of the line: 97 to 103 here, so y = 102 is inked and y =
    // 105 is not.
    line.strokeWidth = 6;
    // Adds a second stretch from the last point down to (220, 300). It has the same width, 217 to
    // 223, so x = 222 is inked.
    line.append({ 220, 300 });
    draw();
    EXPECT_TRUE(at(100, 102).near(0, 0, 255)) << at(100, 102);
    EXPECT_TRUE(at(100, 105).near(255, 255, 255)) << at(100, 105);
    EXPECT_TRUE(at(222, 200).near(0, 0, 255)) << at(222, 200);
}

TEST_F(RendererTest, PicturesAreScaledTintedAndPlaceholdersShowWhatIsMissing)
{
    const auto name = writePicture("quad.png", 40, 40, { 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF });
    auto& image = display().newImage(t->stage(), name, BaseDir::temporary);
    EXPECT_DOUBLE_EQ(image.width, 20); // pictures are drawn at half their pixel size
    image.x = 100;
    image.y = 100;
    // 20 units times 4, centred at 100, reaches from 60 to 140. The points at 80 and 120 are
    // therefore the middles of the four quadrants.
    image.xScale = image.yScale = 4; // 80 × 80 units
    auto& tinted = display().newImageRect(t->stage(), name, BaseDir::temporary == BaseDir::temporary ? 40 : 0, 40, BaseDir::temporary);
    tinted.x = 250;
    tinted.y = 100;
    // The tint multiplies the picture's colours, so black brings each channel to zero whatever the
    // picture holds there.
    tinted.setFillColor(0, 0, 0);
    // A file that is not there still yields an object that can be placed; the file's name goes to
    // the console.
    auto& missing = display().newImage(t->stage(), "no-such-picture.png", BaseDir::temporary); // a download that is not there
    missing.x = 250;
    missing.y = 300;
    draw();
    EXPECT_TRUE(at(80, 80).near(255, 0, 0)) << at(80, 80);
    EXPECT_TRUE(at(120, 80).near(0, 255, 0)) << at(120, 80);
    EXPECT_TRUE(at(80, 120).near(0, 0, 255)) << at(80, 120);
    EXPECT_TRUE(at(120, 120).near(255, 255, 255)) << at(120, 120);
    EXPECT_TRUE(at(240, 110).near(0, 0, 0)) << at(240, 110); // white quadrant, black tint
    EXPECT_TRUE(t->console().contains("no-such-picture.png"));
    // The box holds 5,184 screen pixels, so this asks for a mark covering roughly a tenth of it
    // and not for a certain design.
    EXPECT_GT(inkIn(232, 282, 268, 318), 500); // a placeholder stands where the picture is missing
}

TEST_F(RendererTest, RotatedPicturesKeepTheirColours)
{
    // One colour in all four quadrants, so any other tone in the result comes from the turning or
    // the blending.
    const auto name = writePicture("plain.png", 40, 40, { 0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF });
    auto& image = display().newImageRect(t->stage(), name, 100, 20, BaseDir::temporary);
    image.x = 160;
    image.y = 240;
    // 100 × 20 units become 20 × 100: 150 to 170 across and 190 to 290 down. The point (190, 240)
    // was on the picture before the turn.
    image.rotation = 90;
    image.alpha = 0.5;
    draw();
    // Half of pure green over white leaves green at 255 and brings red and blue to 128.
    EXPECT_TRUE(at(160, 200).near(128, 255, 128, 20)) << at(160, 200);
    EXPECT_TRUE(at(190, 240).near(255, 255, 255)) << at(190, 240);
}

TEST_F(RendererTest, SpritesShowOneFrameOfTheirSheet)
{
    // Four frames of 20 × 20 in reading order: red, green, blue, white.
    const auto name = writePicture("sheet.png", 40, 40, { 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF });
    auto sheet = std::make_shared<ImageSheet>();
    sheet->picture = t->display().pictures().load(t->files().path(name, BaseDir::temporary));
    sheet->frameWidth = sheet->frameHeight = 20;
    sheet->frameCount = 4;
    // Each entry is a sequence's name and its first frame, counted from 1: "a_0" begins at the red
    // frame, "a_1" at the blue one. The first entry shows until another is chosen.
    auto& sprite = display().newSprite(t->stage(), sheet, { { "a_0", 1 }, { "a_1", 3 } });
    sprite.x = sprite.y = 100;
    draw();
    EXPECT_TRUE(at(100, 100).near(255, 0, 0)) << at(100, 100);
    ASSERT_TRUE(sprite.setSequence("a_1"));
    draw();
    EXPECT_TRUE(at(100, 100).near(0, 0, 255)) << at(100, 100);
    // Scaled and turned, only that frame shows: none of its neighbours bleeds in.
    sprite.xScale = sprite.yScale = 3;
    sprite.rotation = 30;
    draw();
    EXPECT_TRUE(at(100, 100).near(0, 0, 255)) << at(100, 100);
    EXPECT_TRUE(at(100 + 20, 100 + 5).near(0, 0, 255)) << at(120, 105);
    // At three times its size the frame is 60 units wide, so it ends 30 from the centre. Measured
    // along the turned frame, this point is about 35 out, while the one before it is about 20 out
    // and still blue.
    EXPECT_TRUE(at(100 + 40, 100).near(255, 255, 255)) << at(140, 100);
}

TEST_F(RendererTest, PolishTextIsDrawnInItsBox)
{
    auto& text = display().newText(t->stage(), "Dźwięki aplikacji", 160, 100, "Roboto-Light", 16);
    text.setFillColor(0, 0, 0);
    // The width of 120 makes the text wrap; the height passed is 0, yet the bounds checked below
    // have to span the wrapped lines.
    auto& wrapped = display().newMultilineText(t->stage(), "Wprowadź nazwę tego urzdzenia: a few more words to wrap", 160, 300, 120, 0, "Helvetica", 14, TextAlign::center);
    wrapped.setFillColor(0, 0, 0);
    draw();
    const Bounds b = text.contentBounds();
    // A range and not an exact width, as glyph widths depend on the font.
    EXPECT_GT(b.width(), 80);
    EXPECT_LT(b.width(), 160);
    EXPECT_GT(inkIn(b.xMin, b.yMin, b.xMax, b.yMax), 300);
    // Starts two units beyond the bounds, to leave out smoothing at the last glyph's edge. Ink
    // here would mean that the text is wider than its bounds say.
    EXPECT_EQ(inkIn(b.xMax + 2, b.yMin, b.xMax + 40, b.yMax), 0);
    const Bounds w = wrapped.contentBounds();
    // More than three times the font size, so the text really was broken into several lines.
    EXPECT_GT(w.height(), 3 * 14);
    EXPECT_GT(inkIn(w.xMin, w.yMax - 16, w.xMax, w.yMax), 50); // the last line is drawn too
}

TEST_F(RendererTest, TheContentAreaIsLetterboxedIntoATallerScreen)
{
    screen = Screen::headless(640, 1136);
    // The renderer is built on a screen's own SDL renderer, so a new screen needs a new one.
    renderer = std::make_unique<Renderer>(screen->renderer(), *t.fonts());
    // The width allows 640 / 320 = 2 pixels a unit and the height about 2.37; the smaller one
    // counts. The content is then 960 pixels high, and the remaining 176 are split into two strips
    // of 88.
    renderer->viewport = { 320, 480, 640, 1136 };
    renderer->background = { 0, 0, 0, 1 };
    // Fills the whole content area, so whatever is not red belongs to the strips.
    rect(t->stage(), 160, 240, 320, 480, red);
    draw();
    EXPECT_TRUE(pixel(320, 40).near(0, 0, 0));     // the strip above the content
    EXPECT_TRUE(pixel(320, 100).near(255, 0, 0));  // the content starts at 88
    EXPECT_TRUE(pixel(320, 1100).near(0, 0, 0));   // and ends at 1048
    // The way back from pixels to units has to take the strip off too: pixel row 88 is content row
    // 0.
    EXPECT_DOUBLE_EQ(renderer->viewport.toContent({ 320, 88 }).y, 0);
}

TEST_F(RendererTest, FramesAreDrawnOnlyWhenSomethingChanged)
{
    auto& r = rect(t->stage(), 100, 100, 40, 20, red);
    EXPECT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 0));
    // Nothing but the time differs from the call before, and time alone must not cause a new
    // frame.
    EXPECT_FALSE(renderer->drawIfChanged(t->stage(), &t->native(), 16));
    r.x = 101;
    EXPECT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 33));
    auto& label = display().newText(t->stage(), "a", 10, 10, "Roboto-Regular", 10);
    EXPECT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 50));
    // The tree keeps the same objects in the same places here, so the change of text has to be
    // noticed by itself.
    label.setText("b");
    EXPECT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 66));
    // Asks for a frame although the tree has not changed since the last one.
    renderer->invalidate();
    EXPECT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 83));
}

TEST_F(RendererTest, AStillScreenKeepsItsTexturesForTheNextChange)
{
    display().newText(t->stage(), "Dźwięki aplikacji", 160, 100, "Roboto-Light", 16);
    auto& box = display().newRoundedRect(t->stage(), 160, 200, 80, 30, 6);
    box.setFillColor(0, 0, 1);
    auto& mover = rect(t->stage(), 100, 300, 40, 20, red);
    ASSERT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 0));
    const uint64_t made = renderer->stats().texturesMade;
    // Makes sure the first frame did make textures; otherwise the comparison at the end would hold
    // with 0 on both sides.
    EXPECT_GT(made, 0u);
    // Ten seconds of frames in which nothing changed, then a touch moves one rectangle.
    for (int frame = 1; frame <= 600; ++frame)
        EXPECT_FALSE(renderer->drawIfChanged(t->stage(), &t->native(), frame * 16.7));
    mover.x = 120;
    ASSERT_TRUE(renderer->drawIfChanged(t->stage(), &t->native(), 601 * 16.7));
    // The text and the rounded box did not change, so an equal count means that their textures
    // outlasted the 600 calls that drew nothing.
    EXPECT_EQ(renderer->stats().texturesMade, made);
}

TEST_F(RendererTest, NativeControlsAreDrawnOverTheTree)
{
    auto& field = t->native().newTextField(t->stage(), 160, 100, 200, 30);
    field.placeholder = "Nazwa";
    // Drawn later than the tree, a field shows through a rectangle put over it.
    rect(t->stage(), 160, 100, 300, 60, blue);
    field.setText("Kalvo");
    t->native().setKeyboardFocus(&field);
    draw();
    EXPECT_GT(inkIn(62, 88, 120, 112), 30);
    // Inside the field, which ends at x = 260, and past its text. The blue rectangle covers this
    // point as well, so white shows that the field was drawn after it.
    EXPECT_TRUE(at(255, 100).near(255, 255, 255)) << at(255, 100); // the field's own white plate

    t->native().showAlert("Kalvo", "IP jest już na liście.", { "OK" }, nullptr);
    // Moves the test's clock, whose time draw() hands to the renderer, so the alert is seen 300 ms
    // after it was shown.
    t.advance(300);
    draw();
    // The dim darkens what lies outside the panel.
    EXPECT_TRUE(at(160, 20).near(153, 153, 153, 10)) << at(160, 20);
    // The middle of the content area, where the panel stands: nearly white, while the dimmed point
    // above is at 60 % of white, 255 × 0.6 = 153.
    EXPECT_TRUE(at(160, 240).near(247, 247, 247, 10)) << at(160, 240);
}
