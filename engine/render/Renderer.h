#pragma once

#include "engine/display/Geometry.h"
#include "engine/render/TextureCache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_Color;
struct SDL_Surface;

namespace engine {

class DisplayObject;
class FontLibrary;
class Group;
class Image;
class Line;
class Native;
class Picture;
class Rect;
class RoundedRect;
class Sprite;
class Stage;
class Text;
class TextField;
class Bands;

// How content units map to a target's pixels: scaled uniformly to fit whole and centred, so
// that any spare strip stays empty (letterbox).
struct Viewport {
    double contentWidth = 320;
    double contentHeight = 480;
    int pixelWidth = 640;
    int pixelHeight = 960;

    double scale() const;
    double offsetX() const { return (pixelWidth - contentWidth * scale()) / 2; }
    double offsetY() const { return (pixelHeight - contentHeight * scale()) / 2; }
    Affine contentToPixels() const { return { scale(), 0, 0, scale(), offsetX(), offsetY() }; }
    Point toPixels(Point content) const { return contentToPixels().apply(content); }
    Point toContent(Point pixel) const { return contentToPixels().inverted().apply(pixel); }
};

// The platform's status bar, as the shell wants it drawn over the top of the content.
struct StatusBar {
    bool visible = false;
    double contentHeight = 20;
    std::string time = "12:00";
    std::string carrier = "Kalvo";
    int batteryPercent = 100;
};

// Draws the display tree into the current target of an SDL renderer.
//
// Order: the stage's tree (children bottom first; groups multiply their transform and opacity
// down; containers clip, nested clips intersect), then its native text fields (over the tree,
// as native views are), then the stage's overlay (alerts, activity indicator) and fields put
// there, then the status bar.
//
// A frame is first laid out as a list of drawing commands, grouped by the leaf that made them;
// comparing that list with the last frame's gives the damaged area (what moved, appeared,
// disappeared, changed or changed places with what it overlaps), and only that area is cleared
// and drawn again over the last frame's pixels, which the target keeps. When most of the
// screen changed, the whole frame is drawn. Either way the pixels are those of a full redraw.
//
// Everything is drawn as textures copied pixel for pixel where it can be, the software
// renderer's fast path: texts are rasterised at the pixel size and colour they are shown in,
// shapes (rounded boxes, outlines with gradients, turned boxes, slanted lines) are drawn once
// per look with analytically smoothed edges, and pictures shown scaled or turned are resampled
// once per size and angle. Upright plain rectangles are filled directly. Drawn straight into a
// surface, the frame is painted by the engine's own pixel code, the screen cut into strips that
// several threads paint at once; each pixel comes out the same however it is cut.
class Renderer {
public:
    Renderer(SDL_Renderer* renderer, const FontLibrary& fonts);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Viewport viewport;
    StatusBar statusBar;
    Color background { 0, 0, 0, 1 }; // behind everything and in the letterbox strips
    // Drawing straight into a surface (drawDirectlyInto), the screen is painted by this many
    // threads at once (bands); 0: one per core it may run on, at most eight.
    int bands = 0;

    // Draws a frame when anything that shows has changed since the last one (or after
    // invalidate()); returns whether it drew. `timeMs` drives the text caret's blinking.
    bool drawIfChanged(const Stage& stage, const Native* native, double timeMs);
    // Draws a whole frame unconditionally.
    void draw(const Stage& stage, const Native* native, double timeMs);
    // Draws straight into `target`, the surface of the software renderer given, with the
    // engine's own pixel code (fills and copies many pixels at a time, in bands at once,
    // where SDL does one pixel, one call at a time); call before drawing.
    void drawDirectlyInto(SDL_Surface* target);
    // Makes the next drawIfChanged draw (the target lost its pixels, the window was exposed).
    void invalidate() { m_valid = false; }

    struct Stats {
        uint64_t frames = 0;
        int objectsDrawn = 0; // leaves drawn in the last frame
        size_t cachedTexts = 0;
        uint64_t texturesMade = 0; // texts, shapes and picture looks rasterised so far
        bool wholeFrame = false;   // the last frame was drawn in full
        double redrawnShare = 0;   // of the screen's pixels, redrawn in the last frame
    };
    const Stats& stats() const { return m_stats; }

private:
    struct Context {
        Affine toPixels;
        double alpha = 1;
        Bounds clip; // pixels
    };
    struct LateField {
        const TextField* field;
        Affine toPixels;
        double alpha;
    };

    struct Frame;
    // Lays out the frame as commands and leaves (see Frame), drawing nothing.
    void layOut(const Stage& stage, const Native* native, double timeMs);
    // Draws what was laid out: in full, or only within the damage (see Frame).
    void paint(bool whole);
    // paint() by the engine's own pixel code straight into the target's surface, the screen
    // cut into bands painted at once; or through SDL's renderer, one call at a time.
    void paintInBands(bool whole);
    void paintWithSdl(bool whole);
    // The commands made from here to endLeaf() are those of one object (`key`).
    void beginLeaf(const void* key);
    void endLeaf();
    void fillPixels(const SDL_FRect& rect, SDL_Color color);

    uint64_t signature(const Stage& stage, const Native* native, double timeMs) const;
    void drawChildren(const Group& group, const Context& context);
    void drawObject(const DisplayObject& object, const Context& parent);
    void drawRect(const Rect& rect, const Context& c);
    void drawRoundedRect(const RoundedRect& rect, const Context& c);
    // A rounded box (radius 0: square) as drawn: local box, fill, outline centred on its edge
    // with its colour at the top and at the bottom.
    struct ShapeLook {
        Bounds box;
        double radius = 0;
        Color fill { 0, 0, 0, 0 };
        double strokeWidth = 0;
        Color strokeTop { 0, 0, 0, 0 };
        Color strokeBottom { 0, 0, 0, 0 };
    };
    static ShapeLook lookOf(const Rect& rect, double radius);
    void drawShape(const ShapeLook& look, const Context& c);
    // A straight band between two pixel points, `width` pixels wide, square ends.
    void drawSegment(Point a, Point b, double width, Color color, double alpha);
    void drawLine(const Line& line, const Context& c);
    void drawImage(const Image& image, const Context& c);
    void drawSprite(const Sprite& sprite, const Context& c);
    void drawText(const Text& text, const Context& c);
    // The rows of a text in `box` (at `pixelsPerUnit`) to rasterise: those within sight.
    static TextRows rowsInSight(const Bounds& box, const Context& c, double pixelsPerUnit);
    void drawField(const LateField& field, const Native& native, double timeMs);
    void drawMissingPicture(const Bounds& box, const Context& c);
    void drawPicture(const Picture& picture, const CachedTexture& texture, const SDL_Rect& region, const Bounds& box, const Context& c, Color tint);
    void drawStatusBar();
    // A texture (or part of it) over a local box, under the context's transform.
    void drawTexture(const CachedTexture& texture, const SDL_Rect* source, const Bounds& box, const Context& c, Color tint);
    // A texture (or part of it) centred on a pixel point, `width` × `height` pixels, turned by
    // `angle` degrees clockwise, tinted (white: as it is).
    // `opaque`: a texture all of whose pixels are opaque, written without blending when copied
    // pixel for pixel as it is.
    void blit(const CachedTexture& texture, const SDL_Rect* source, Point centre, double width, double height, double angle, bool mirrored, Color color, bool opaque = false);
    void fillBox(const Bounds& box, const Context& c, Color color);
    void setClip(const Bounds& clip);

    SDL_Renderer* m_renderer;
    const FontLibrary& m_fonts;
    TextureCache m_textures;
    std::unique_ptr<Frame> m_frame;
    SDL_Surface* m_direct = nullptr;
    std::unique_ptr<Bands> m_bands; // made at the first frame painted by the engine itself
    int m_machineBands = 0;         // Bands::forThisMachine(), asked once
    std::vector<LateField> m_fields;
    uint64_t m_lastSignature = 0; // of the tree the last frame showed, while m_changing is false
    bool m_changing = false;      // the last frame drawn changed something
    bool m_valid = false;
    Stats m_stats;
};

}
