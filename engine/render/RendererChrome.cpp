// The renderer's drawing of what is not a plain display object: native text fields, the
// missing-picture placeholder, the status bar, and the change signature of a frame.
#include "engine/render/Renderer.h"

#include "engine/display/Display.h"
#include "engine/native/Native.h"
#include "engine/render/Fonts.h"

#include <SDL2/SDL.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

// The caret shows while timeMs / 530, cut to a whole number, is even (0 to 529 ms) and is gone
// while it is odd (530 to 1059 ms). signature() and drawField() must divide by it in the same way,
// so that the signature changes just when the caret flips.
constexpr double caretBlinkMs = 530;

// A frame's signature over the bytes of values, eight at a time: each word mixed in by a
// multiply and a rotation, both one-to-one, so that two frames that differ in a single word
// never share a signature. Tells one frame from the next; not a cryptographic hash.
struct Hasher {
    uint64_t value = 0x9e3779b97f4a7c15ull;
    void word(uint64_t w) { value = std::rotl((value ^ w) * 0xff51afd7ed558ccdull, 29); }
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; size >= 8; p += 8, size -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            word(w);
        }
        // The one to seven bytes left over go into a zeroed word, with their count in its top
        // eight bits, so that tails of different lengths stay apart: one zero byte and two zero
        // bytes give different words.
        if (size > 0) {
            uint64_t w = 0;
            std::memcpy(&w, p, size);
            word(w ^ static_cast<uint64_t>(size) << 56);
        }
    }
    // Takes the raw bytes of a value, and a pointer by its address alone. A type with padding, or
    // with content held elsewhere, needs its own overload, as strings and colours have below.
    template<class T>
    void add(const T& v)
    {
        bytes(&v, sizeof v);
    }
    // The length goes in before the characters, so that neighbouring strings cannot run together:
    // "ab" then "c" differs from "a" then "bc".
    void add(std::string_view text)
    {
        add(text.size());
        bytes(text.data(), text.size());
    }
    void add(const std::string& text) { add(std::string_view(text)); }
    void add(const Color& c)
    {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
};

// Feeds in what an object shows, then its children in order, so that a change of stacking counts
// too. A property that affects drawing but is not added here can change without altering the
// signature.
void hashTree(const DisplayObject& object, Hasher& h)
{
    // A hidden object adds only this flag, so changes in it or below it leave the signature as it
    // was.
    h.add(object.isVisible);
    if (!object.isVisible)
        return;
    h.add(&object);
    h.add(object.x);
    h.add(object.y);
    h.add(object.anchorX);
    h.add(object.anchorY);
    h.add(object.xScale);
    h.add(object.yScale);
    h.add(object.rotation);
    h.add(object.alpha);
    h.add(object.fill);
    switch (object.kind()) {
    case ObjectKind::Rect:
    case ObjectKind::RoundedRect: {
        const auto& r = static_cast<const Rect&>(object);
        h.add(r.width);
        h.add(r.height);
        h.add(r.strokeWidth);
        h.add(r.strokeColor);
        h.add(r.strokeGradient.has_value());
        if (r.strokeGradient) {
            h.add(r.strokeGradient->top);
            h.add(r.strokeGradient->bottom);
        }
        if (object.kind() == ObjectKind::RoundedRect)
            h.add(static_cast<const RoundedRect&>(object).cornerRadius);
        break;
    }
    case ObjectKind::Line: {
        const auto& l = static_cast<const Line&>(object);
        h.add(l.strokeWidth);
        for (auto& p : l.points) {
            h.add(p.x);
            h.add(p.y);
        }
        break;
    }
    case ObjectKind::Image: {
        const auto& i = static_cast<const Image&>(object);
        h.add(i.width);
        h.add(i.height);
        h.add(&i.picture());
        break;
    }
    case ObjectKind::Sprite: {
        const auto& s = static_cast<const Sprite&>(object);
        h.add(&s.sheet());
        h.add(s.frame());
        break;
    }
    case ObjectKind::Text: {
        const auto& t = static_cast<const Text&>(object);
        h.add(t.text());
        h.add(t.fontName());
        h.add(t.fontSize());
        h.add(t.wrapWidth());
        h.add(t.boxHeight());
        h.add(t.align());
        break;
    }
    case ObjectKind::Native:
        if (auto* field = dynamic_cast<const TextField*>(&object)) {
            h.add(field->width);
            h.add(field->height);
            h.add(field->text());
            h.add(field->composition());
            h.add(field->placeholder);
            h.add(field->fontSize);
            h.add(field->fontName);
            h.add(field->hasBackground);
            h.add(field->align);
            h.add(field->textColor);
        }
        break;
    case ObjectKind::Container: {
        const auto& c = static_cast<const Container&>(object);
        h.add(c.width);
        h.add(c.height);
        break;
    }
    case ObjectKind::Group:
        break;
    }
    if (auto* group = dynamic_cast<const Group*>(&object)) {
        // The count marks where a group ends: without it, B inside A would give the same values as
        // an empty A followed by B.
        h.add(group->numChildren());
        for (auto& child : group->children())
            hashTree(*child, h);
    }
}

}

uint64_t Renderer::signature(const Stage& stage, const Native* native, double timeMs) const
{
    Hasher h;
    h.add(viewport.contentWidth);
    h.add(viewport.contentHeight);
    h.add(viewport.pixelWidth);
    h.add(viewport.pixelHeight);
    h.add(statusBar.visible);
    if (statusBar.visible) {
        h.add(statusBar.contentHeight);
        h.add(statusBar.time);
        h.add(statusBar.carrier);
        h.add(statusBar.batteryPercent);
    }
    h.add(background);
    hashTree(stage, h);
    hashTree(const_cast<Stage&>(stage).overlay(), h);
    if (native) {
        const TextField* focus = native->keyboardFocus();
        h.add(focus);
        h.add(native->look);
        h.add(native->contentUnitsPerPoint());
        // Time counts only through the caret's phase, and only while a field has the focus; added
        // raw, it would make the signature change with the clock. At 1200 ms the quotient is cut
        // to 2, so the phase is 0.
        if (focus)
            h.add(static_cast<int64_t>(timeMs / caretBlinkMs) % 2);
    }
    return h.value;
}

void Renderer::drawMissingPicture(const Bounds& box, const Context& c)
{
    // A grey card with a red cross: plainly a picture that is not there.
    fillBox(box, c, { 0.78f, 0.78f, 0.8f, 1 });
    // The root of the determinant is the transform's scale, however it is turned. Lines are two
    // pixels wide from scale 1 up and thin out below it, but not under one pixel: 0.75 gives 1.5,
    // and 0.25 gives 1.
    const double width = std::max(1.0, 2 * std::min(1.0, std::sqrt(std::abs(c.toPixels.determinant()))));
    auto corner = [&](double x, double y) { return c.toPixels.apply(Point { x, y }); };
    const Point tl = corner(box.xMin, box.yMin), tr = corner(box.xMax, box.yMin), br = corner(box.xMax, box.yMax), bl = corner(box.xMin, box.yMax);
    drawSegment(tl, br, width, { 0.86f, 0.16f, 0.16f, 1 }, c.alpha);
    drawSegment(tr, bl, width, { 0.86f, 0.16f, 0.16f, 1 }, c.alpha);
    const Color edge { 0.47f, 0.47f, 0.47f, 1 };
    drawSegment(tl, tr, width, edge, c.alpha);
    drawSegment(tr, br, width, edge, c.alpha);
    drawSegment(br, bl, width, edge, c.alpha);
    drawSegment(bl, tl, width, edge, c.alpha);
}

// Works in the field's local units, which the context's transform takes to pixels. The order is
// back to front: background, text or placeholder, the text being composed with its underline, then
// the caret.
void Renderer::drawField(const LateField& late, const Native& native, double timeMs)
{
    const TextField& field = *late.field;
    Context c;
    c.toPixels = late.toPixels;
    c.alpha = late.alpha;
    const Bounds box = field.localBounds();
    const Bounds pixels = c.toPixels.apply(box);
    // Cut to the field's own box and the screen. A field out of sight returns before beginLeaf(),
    // since a leaf once begun must be closed by endLeaf().
    c.clip = pixels.intersected(Bounds::of(0, 0, viewport.pixelWidth, viewport.pixelHeight));
    if (c.clip.isEmpty())
        return;
    beginLeaf(&field);
    const bool android = native.look == Native::Look::android;
    const Color accent = android ? Color { 0, 0.588f, 0.533f, 1 } : Color { 0, 0.478f, 1, 1 };
    const bool focused = native.keyboardFocus() == &field;

    if (field.hasBackground) {
        if (android) {
            fillBox({ box.xMin, box.yMax - (focused ? 2 : 1), box.xMax, box.yMax }, c, focused ? accent : Color { 0.6f, 0.6f, 0.6f, 1 });
        } else {
            const Color border { 0.75f, 0.75f, 0.75f, 1 };
            drawShape({ box, std::min(5.0, box.height() / 2), { 1, 1, 1, 1 }, 0.5, border, border }, c);
        }
    }

    setClip(c.clip);
    const double units = std::max(1.0, field.fontSize * native.contentUnitsPerPoint());
    const std::string font = field.fontName.empty() ? native.display().systemFont : field.fontName;
    // At most a quarter of the width on each side, so that at least half the box is left for text.
    const double inset = std::min(box.width() / 4, units * 0.35);
    const double innerWidth = box.width() - 2 * inset;
    // The raster's scale relative to the fonts' own density, rounded to quarters so that small
    // changes of size ask for the same raster. If that density is 2 pixels per unit, transforms
    // scaling by 2.3 and by 2.6 both give 1.25, and unitsPerPixel is then 0.4.
    const double scale = std::max(0.25, std::round(std::sqrt(std::abs(c.toPixels.determinant())) / m_fonts.pixelsPerUnit() * 4) / 4);
    const double unitsPerPixel = 1 / (m_fonts.pixelsPerUnit() * scale);

    const bool showPlaceholder = field.text().empty() && field.composition().empty();
    const TextLayout textLayout { showPlaceholder ? field.placeholder : field.text(), font, units, 0, TextAlign::left };
    const TextLayout compositionLayout { field.composition(), font, units, 0, TextAlign::left };
    const Color placeholderColor { 0.7f, 0.7f, 0.72f, 1 };
    // The field is the key of both textures, with slots 0 and 1 telling them apart. They are
    // rasterised in their colour, hence the white tint when drawn.
    const CachedTexture* text = m_textures.text(&field, 0, textLayout, scale, showPlaceholder ? placeholderColor : field.textColor);
    const CachedTexture* composing = field.composition().empty() ? nullptr : m_textures.text(&field, 1, compositionLayout, scale, field.textColor);
    // A placeholder counts as no width, so that the caret stands where typing will begin.
    const double textWidth = text && !showPlaceholder ? text->width * unitsPerPixel : 0;
    const double composingWidth = composing ? composing->width * unitsPerPixel : 0;
    // Without a texture the line is 1.2 times the font size, as density and scale cancel out, so
    // an empty field still gets a caret.
    const double lineHeight = (text ? text->height : composing ? composing->height : units * m_fonts.pixelsPerUnit() * 1.2 * scale) * unitsPerPixel;
    const double total = textWidth + composingWidth;

    // Where the line starts: by the alignment, or so that its end stays in view while typing.
    double x = box.xMin + inset;
    if (total > innerWidth)
        x = box.xMin + inset - (total - innerWidth);
    else if (field.align == TextAlign::center)
        x = (box.xMin + box.xMax) / 2 - total / 2;
    else if (field.align == TextAlign::right)
        x = box.xMax - inset - total;
    const double top = (box.yMin + box.yMax) / 2 - lineHeight / 2;

    if (text) {
        const double w = text->width * unitsPerPixel;
        const double px = showPlaceholder && field.align == TextAlign::center ? (box.xMin + box.xMax) / 2 - w / 2 : x;
        drawTexture(*text, nullptr, { px, top, px + w, top + text->height * unitsPerPixel }, c, { 1, 1, 1, 1 });
    }
    if (composing) {
        const double cx = x + textWidth;
        drawTexture(*composing, nullptr, { cx, top, cx + composingWidth, top + composing->height * unitsPerPixel }, c, { 1, 1, 1, 1 });
        const double underline = std::max(unitsPerPixel, units / 16);
        fillBox({ cx, top + lineHeight - underline, cx + composingWidth, top + lineHeight }, c, accent);
    }
    if (focused && static_cast<int64_t>(timeMs / caretBlinkMs) % 2 == 0) {
        const double caretX = x + total;
        const double caretWidth = std::max(unitsPerPixel * 2, units / 12);
        fillBox({ caretX, top + lineHeight * 0.12, caretX + caretWidth, top + lineHeight * 0.92 }, c, accent);
    }
    // Back to the whole target, or what is drawn next could be cut to this field.
    setClip(Bounds::of(0, 0, viewport.pixelWidth, viewport.pixelHeight));
    endLeaf();
}

void Renderer::drawStatusBar()
{
    const double height = statusBar.contentHeight;
    Context c;
    c.toPixels = viewport.contentToPixels();
    c.clip = Bounds::of(0, 0, viewport.pixelWidth, viewport.pixelHeight);
    const double width = viewport.contentWidth;
    fillBox({ 0, 0, width, height }, c, { 0, 0, 0, 1 });

    const double size = std::round(height * 0.6);
    const double mid = height / 2;
    // Draws one line of text centred on the bar's middle, with `x` as its left end, middle or
    // right end by `align`. At raster scale 1, dividing by the fonts' pixels per unit gives its
    // size in content units. Each label needs its own slot, as they share this renderer as key.
    auto label = [&](int slot, const std::string& text, double x, TextAlign align, const std::string& font) {
        const TextLayout layout { text, font, size, 0, TextAlign::left };
        const CachedTexture* texture = m_textures.text(this, slot, layout, 1, { 1, 1, 1, 1 });
        if (!texture)
            return 0.0;
        const double w = texture->width / m_fonts.pixelsPerUnit(), h = texture->height / m_fonts.pixelsPerUnit();
        const double left = align == TextAlign::center ? x - w / 2 : align == TextAlign::right ? x - w : x;
        drawTexture(*texture, nullptr, { left, mid - h / 2, left + w, mid + h / 2 }, c, { 1, 1, 1, 1 });
        return w;
    };
    // Signal dots and the carrier on the left, the time in the middle, the battery right.
    double x = 5;
    for (int i = 0; i < 5; ++i) {
        const double r = height * 0.14;
        // A radius of half the side makes the box a disc. With height 20 the radius is 2.8 and the
        // step 7.1, so the dots end before x = 40.5 and the carrier starts at 43.5.
        drawShape({ Bounds::of(x, mid - r, x + 2 * r, mid + r), r, { 1, 1, 1, 1 } }, c);
        x += 2 * r + 1.5;
    }
    label(1, statusBar.carrier, x + 3, TextAlign::left, "Helvetica");
    label(2, statusBar.time, width / 2, TextAlign::center, "Helvetica-Bold");

    const double bw = height * 1.2, bh = height * 0.5;
    const double bx = width - 6 - bw;
    const Color white { 1, 1, 1, 1 };
    drawShape({ Bounds::of(bx, mid - bh / 2, bx + bw, mid + bh / 2), 0, { 0, 0, 0, 0 }, 1, white, white }, c);
    // Clamped so that the filling stays within the outline. With height 20 the body is 24 wide and
    // the filling 21 at most, so 50 percent fills 10.5.
    const double level = std::clamp(statusBar.batteryPercent, 0, 100) / 100.0;
    fillBox({ bx + 1.5, mid - bh / 2 + 1.5, bx + 1.5 + (bw - 3) * level, mid + bh / 2 - 1.5 }, c, { 1, 1, 1, 1 });
    fillBox({ bx + bw + 0.5, mid - bh / 5, bx + bw + 2, mid + bh / 5 }, c, { 1, 1, 1, 1 });
    label(3, std::to_string(statusBar.batteryPercent) + "%", bx - 4, TextAlign::right, "Helvetica");
}

}
