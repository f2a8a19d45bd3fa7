#include "engine/render/Renderer.h"

#include "engine/display/Display.h"
#include "engine/native/Native.h"
#include "engine/render/Bands.h"
#include "engine/render/Fonts.h"
#include "engine/render/Pixels.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace engine {

namespace {

constexpr double epsilon = 1e-9;

SDL_Color toSdl(Color c, double alpha)
{
    auto byte = [](double v) { return static_cast<Uint8>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return { byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha) };
}

bool isAxisAligned(const Affine& m)
{
    return std::abs(m.b) < epsilon && std::abs(m.c) < epsilon && m.a > 0 && m.d > 0;
}

// Length in pixels of one local unit (the geometric mean of the two axes' scales).
double unitScale(const Affine& m)
{
    return std::sqrt(std::abs(m.determinant()));
}

// White at an opacity: a texture drawn as it is.
Color opacity(double alpha)
{
    return { 1, 1, 1, static_cast<float>(alpha) };
}

Bounds grown(const Bounds& b, double by)
{
    return { b.xMin - by, b.yMin - by, b.xMax + by, b.yMax + by };
}

constexpr int tileSize = 16;
// Strips of the screen painted per thread of the bands (see paintInBands).
constexpr int stripsPerThread = 4;
// Redrawing more than this share of the screen in pieces costs more than drawing it whole.
constexpr double wholeFrameShare = 0.5;

bool overlaps(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

SDL_Rect intersection(const SDL_Rect& a, const SDL_Rect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
}

SDL_Rect united(const SDL_Rect& a, const SDL_Rect& b)
{
    if (a.w <= 0 || a.h <= 0)
        return b;
    if (b.w <= 0 || b.h <= 0)
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// 64-bit mixing of a frame's commands; tells looks apart, not a cryptographic hash.
struct Mix {
    uint64_t value = 0x9e3779b97f4a7c15ull;
    void add(uint64_t v)
    {
        value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2);
        value *= 0xff51afd7ed558ccdull;
    }
    void add(float v) { add(static_cast<uint64_t>(std::bit_cast<uint32_t>(v))); }
    void add(double v) { add(std::bit_cast<uint64_t>(v)); }
    void add(const SDL_Rect& r)
    {
        add(static_cast<uint64_t>(static_cast<uint32_t>(r.x)) << 32 | static_cast<uint32_t>(r.y));
        add(static_cast<uint64_t>(static_cast<uint32_t>(r.w)) << 32 | static_cast<uint32_t>(r.h));
    }
};

}

// What a frame draws, in order, as SDL calls to make, and what the last frame drew.
//
// Each leaf (a display object, a text field, the status bar) owns a run of commands; its look
// is a hash of them (textures by id, never reused), its reach the pixels they can touch. The
// damage of a frame is the reach, old and new, of every leaf that appeared, disappeared or
// changed, and of every leaf drawn in another order relative to the others than before (of
// two leaves that changed places at least one is counted, and what they share lies within
// it). The damage is kept as tiles, then as disjoint rectangles: every damaged pixel is
// cleared once and then gets every command that reaches it, in order, as in a whole frame.
struct Renderer::Frame {
    struct Command {
        SDL_Texture* texture = nullptr; // null: a filled box
        SDL_Surface* pixels = nullptr;  // the texture's, when kept
        uint64_t textureId = 0;
        SDL_Rect source {};
        SDL_FRect target {};
        double angle = 0;
        bool turned = false;   // copied turned or mirrored
        bool mirrored = false;
        bool opaque = false;   // written without blending
        bool scaled = false;   // its pixels depend on how it is clipped
        SDL_Color color {};    // of a box; the tint of a texture
        SDL_Rect clip {};
        SDL_Rect reach {};     // within the clip

        bool isFill() const { return !texture && !pixels; }
        // Paints the command within `clip` straight into `target` (ARGB8888), without SDL.
        void paintInto(SDL_Surface* target, const SDL_Rect& clip) const
        {
            if (clip.w <= 0 || clip.h <= 0)
                return;
            if (isFill())
                engine::fillPixels(target, this->target, clip, color, opaque);
            else if (!turned && !scaled && color.r == 255 && color.g == 255 && color.b == 255)
                copyPixels(pixels, source, static_cast<int>(this->target.x), static_cast<int>(this->target.y), target, clip, color.a, opaque);
            else
                copyTransformed(pixels, source, this->target, turned ? angle : 0, mirrored, color, target, clip);
        }
    };
    struct Leaf {
        const void* key = nullptr;
        uint64_t look = 0;
        SDL_Rect reach {};
        uint32_t first = 0;
        uint32_t count = 0;
        bool matched = false;
    };

    std::vector<Command> commands;
    std::vector<Leaf> leaves;
    std::vector<Leaf> lastLeaves;
    std::unordered_map<const void*, uint32_t> lastIndex;
    SDL_Rect clip {};
    SDL_Rect fullScreen {};
    bool inLeaf = false;

    // Damage, as tiles and as the disjoint rectangles drawn.
    int tilesX = 0, tilesY = 0;
    std::vector<uint8_t> tiles;
    std::vector<SDL_Rect> damage;
    SDL_Rect damageBox {};
    int damagedTiles = 0;

    // What a change of makes the next frame whole.
    uint32_t lastBackground = 0;
    int lastWidth = 0, lastHeight = 0;

    // The SDL state set last while painting, to set only changes.
    SDL_Rect setClip {};
    bool clipSet = false;
    int drawBlend = -1;
    bool direct = false; // the last command was copied without SDL

    void damageRect(const SDL_Rect& r)
    {
        const SDL_Rect in = intersection(r, fullScreen);
        if (in.w <= 0 || in.h <= 0)
            return;
        const int tx0 = in.x / tileSize, tx1 = (in.x + in.w - 1) / tileSize;
        const int ty0 = in.y / tileSize, ty1 = (in.y + in.h - 1) / tileSize;
        for (int ty = ty0; ty <= ty1; ++ty) {
            uint8_t* row = &tiles[static_cast<size_t>(ty * tilesX)];
            for (int tx = tx0; tx <= tx1; ++tx) {
                damagedTiles += row[tx] == 0;
                row[tx] = 1;
            }
        }
    }

    // Compares the leaves with the last frame's; fills the tiles.
    void findDamage()
    {
        tilesX = (fullScreen.w + tileSize - 1) / tileSize;
        tilesY = (fullScreen.h + tileSize - 1) / tileSize;
        tiles.assign(static_cast<size_t>(tilesX * tilesY), 0);
        damagedTiles = 0;
        lastIndex.clear();
        for (uint32_t i = 0; i < lastLeaves.size(); ++i)
            lastIndex.emplace(lastLeaves[i].key, i);
        int64_t lastOrder = -1;
        for (auto& leaf : leaves) {
            auto it = lastIndex.find(leaf.key);
            Leaf* old = it == lastIndex.end() ? nullptr : &lastLeaves[it->second];
            if (!old || old->matched) {
                damageRect(leaf.reach);
                continue;
            }
            old->matched = true;
            if (old->look != leaf.look || !sameRect(old->reach, leaf.reach)) {
                damageRect(old->reach);
                damageRect(leaf.reach);
            } else if (static_cast<int64_t>(it->second) < lastOrder) {
                damageRect(leaf.reach);
            } else {
                lastOrder = it->second;
            }
        }
        for (auto& old : lastLeaves) {
            if (!old.matched)
                damageRect(old.reach);
        }
    }

    bool damaged(const SDL_Rect& r) const
    {
        const SDL_Rect in = intersection(r, fullScreen);
        if (in.w <= 0 || in.h <= 0)
            return false;
        for (int ty = in.y / tileSize; ty <= (in.y + in.h - 1) / tileSize; ++ty) {
            for (int tx = in.x / tileSize; tx <= (in.x + in.w - 1) / tileSize; ++tx) {
                if (tiles[static_cast<size_t>(ty * tilesX + tx)])
                    return true;
            }
        }
        return false;
    }

    // Whether a scaled copy would be drawn in part, which would not give its pixels.
    bool damagesScaledCopy() const
    {
        for (auto& c : commands) {
            if (c.scaled && damaged(c.reach))
                return true;
        }
        return false;
    }

    // Every command of the frame with the clip it is drawn in, in order, within `area`: in a
    // whole frame its own clip; otherwise once per damage rectangle it reaches, clipped to it.
    template <typename Run>
    void eachCommand(bool whole, const SDL_Rect& area, Run&& run) const
    {
        if (whole) {
            for (auto& c : commands)
                run(c, intersection(c.clip, area));
            return;
        }
        const SDL_Rect box = intersection(damageBox, area);
        if (box.w <= 0 || box.h <= 0)
            return;
        for (auto& leaf : leaves) {
            if (leaf.count == 0 || !overlaps(leaf.reach, box))
                continue;
            for (uint32_t i = leaf.first; i < leaf.first + leaf.count; ++i) {
                const Command& c = commands[i];
                if (!overlaps(c.reach, box))
                    continue;
                for (auto& r : damage) {
                    if (overlaps(c.reach, r))
                        run(c, intersection(intersection(c.clip, r), area));
                }
            }
        }
    }

    // The damaged tiles as disjoint rectangles: runs along each row of tiles, a run joined to
    // the one of the row above when they span the same columns.
    void collectDamage()
    {
        damage.clear();
        damageBox = {};
        std::vector<std::pair<int, size_t>> above, current; // a run's first column, its rectangle
        for (int ty = 0; ty < tilesY; ++ty) {
            current.clear();
            const uint8_t* row = &tiles[static_cast<size_t>(ty * tilesX)];
            size_t k = 0;
            for (int tx = 0; tx < tilesX;) {
                if (!row[tx]) {
                    ++tx;
                    continue;
                }
                const int start = tx;
                while (tx < tilesX && row[tx])
                    ++tx;
                const int x = start * tileSize, w = std::min(tx * tileSize, fullScreen.w) - x;
                while (k < above.size() && above[k].first < start)
                    ++k;
                if (k < above.size() && above[k].first == start && damage[above[k].second].w == w) {
                    const size_t index = above[k].second;
                    damage[index].h = std::min((ty + 1) * tileSize, fullScreen.h) - damage[index].y;
                    current.emplace_back(start, index);
                } else {
                    const int y = ty * tileSize;
                    damage.push_back({ x, y, w, std::min(tileSize, fullScreen.h - y) });
                    current.emplace_back(start, damage.size() - 1);
                }
            }
            std::swap(above, current);
        }
        for (auto& r : damage)
            damageBox = united(damageBox, r);
    }
};

double Viewport::scale() const
{
    if (contentWidth <= 0 || contentHeight <= 0)
        return 1;
    return std::min(pixelWidth / contentWidth, pixelHeight / contentHeight);
}

Renderer::Renderer(SDL_Renderer* renderer, const FontLibrary& fonts)
    : m_renderer(renderer)
    , m_fonts(fonts)
    , m_textures(renderer, fonts)
    , m_frame(std::make_unique<Frame>())
{
}

Renderer::~Renderer() = default;

bool Renderer::drawIfChanged(const Stage& stage, const Native* native, double timeMs)
{
    // On a still screen the tree's signature tells, for much less than laying the frame out,
    // that nothing changed. A skipped frame leaves the cache alone: what a still screen shows
    // has not gone out of use, and the next change should find its textures ready. While
    // frames keep changing, the laid-out frame is compared with the last one anyway, and the
    // signature is taken again only once that finds nothing changed.
    if (!m_changing) {
        const uint64_t now = signature(stage, native, timeMs);
        if (m_valid && now == m_lastSignature)
            return false;
        m_lastSignature = now;
    }
    layOut(stage, native, timeMs);
    Frame& f = *m_frame;
    bool drew = true;
    const bool whole = !m_valid || f.lastBackground != packColor(background) || f.lastWidth != f.fullScreen.w || f.lastHeight != f.fullScreen.h;
    if (whole) {
        paint(true);
    } else {
        f.findDamage();
        const double share = f.tilesX * f.tilesY > 0 ? static_cast<double>(f.damagedTiles) / (f.tilesX * f.tilesY) : 1;
        if (share <= wholeFrameShare && !f.damagesScaledCopy()) {
            f.collectDamage();
            paint(false);
            drew = !f.damage.empty();
        } else {
            paint(true);
        }
    }
    if (m_changing && !drew)
        m_lastSignature = signature(stage, native, timeMs);
    m_changing = drew;
    return drew;
}

void Renderer::draw(const Stage& stage, const Native* native, double timeMs)
{
    layOut(stage, native, timeMs);
    paint(true);
    m_changing = true;
}

void Renderer::layOut(const Stage& stage, const Native* native, double timeMs)
{
    Frame& f = *m_frame;
    std::swap(f.leaves, f.lastLeaves);
    f.leaves.clear();
    f.commands.clear();
    for (auto& leaf : f.lastLeaves)
        leaf.matched = false;
    int targetWidth = viewport.pixelWidth, targetHeight = viewport.pixelHeight;
    if (SDL_Texture* target = SDL_GetRenderTarget(m_renderer))
        SDL_QueryTexture(target, nullptr, nullptr, &targetWidth, &targetHeight);
    else
        SDL_GetRendererOutputSize(m_renderer, &targetWidth, &targetHeight);
    f.fullScreen = { 0, 0, targetWidth, targetHeight };
    f.clip = f.fullScreen;
    m_stats.objectsDrawn = 0;

    Context root;
    root.toPixels = viewport.contentToPixels();
    root.clip = Bounds::of(0, 0, viewport.pixelWidth, viewport.pixelHeight);
    m_fields.clear();
    if (stage.isVisible) {
        Context c = root;
        c.toPixels = root.toPixels * stage.transform();
        c.alpha = stage.alpha;
        drawChildren(stage, c);
    }
    setClip(root.clip);
    if (native) {
        for (auto& field : m_fields)
            drawField(field, *native, timeMs);
    }
    // The overlay is the engine's own: it stands in content coordinates, whatever the stage's
    // own transform. Fields placed in it go over it.
    m_fields.clear();
    auto& overlay = const_cast<Stage&>(stage).overlay();
    if (overlay.isVisible)
        drawChildren(overlay, root);
    setClip(root.clip);
    if (native) {
        for (auto& field : m_fields)
            drawField(field, *native, timeMs);
    }
    if (statusBar.visible) {
        beginLeaf(&statusBar);
        drawStatusBar();
        endLeaf();
    }
    endLeaf();
}

void Renderer::beginLeaf(const void* key)
{
    Frame& f = *m_frame;
    endLeaf();
    f.leaves.push_back({ key, 0, {}, static_cast<uint32_t>(f.commands.size()), 0 });
    f.inLeaf = true;
}

void Renderer::endLeaf()
{
    Frame& f = *m_frame;
    if (!f.inLeaf)
        return;
    f.inLeaf = false;
    Frame::Leaf& leaf = f.leaves.back();
    leaf.count = static_cast<uint32_t>(f.commands.size()) - leaf.first;
    Mix mix;
    for (uint32_t i = leaf.first; i < leaf.first + leaf.count; ++i) {
        const Frame::Command& c = f.commands[i];
        mix.add(c.textureId);
        mix.add(c.source);
        mix.add(c.target.x);
        mix.add(c.target.y);
        mix.add(c.target.w);
        mix.add(c.target.h);
        mix.add(c.angle);
        mix.add(static_cast<uint64_t>(c.turned) | static_cast<uint64_t>(c.mirrored) << 1 | static_cast<uint64_t>(c.opaque) << 2);
        mix.add(static_cast<uint64_t>(c.color.r) | static_cast<uint64_t>(c.color.g) << 8 | static_cast<uint64_t>(c.color.b) << 16 | static_cast<uint64_t>(c.color.a) << 24);
        mix.add(c.clip);
        leaf.reach = united(leaf.reach, c.reach);
    }
    leaf.look = mix.value;
}

void Renderer::paint(bool whole)
{
    Frame& f = *m_frame;
    m_valid = true;
    ++m_stats.frames;
    m_stats.wholeFrame = whole;
    f.lastBackground = packColor(background);
    f.lastWidth = f.fullScreen.w;
    f.lastHeight = f.fullScreen.h;

    const bool ownPixels = m_direct && std::all_of(f.commands.begin(), f.commands.end(), [](const Frame::Command& c) { return c.isFill() || c.pixels; });
    if (ownPixels)
        paintInBands(whole);
    else
        paintWithSdl(whole);

    size_t redrawn = 0;
    if (whole) {
        redrawn = static_cast<size_t>(f.fullScreen.w) * static_cast<size_t>(f.fullScreen.h);
    } else {
        for (auto& r : f.damage)
            redrawn += static_cast<size_t>(r.w) * static_cast<size_t>(r.h);
    }
    const size_t screen = static_cast<size_t>(std::max(1, f.fullScreen.w)) * static_cast<size_t>(std::max(1, f.fullScreen.h));
    m_stats.redrawnShare = static_cast<double>(redrawn) / static_cast<double>(screen);
    m_textures.endFrame();
    m_stats.cachedTexts = m_textures.textCount();
    m_stats.texturesMade = m_textures.madeCount();
}

void Renderer::paintInBands(bool whole)
{
    Frame& f = *m_frame;
    // Whatever SDL still holds for the target lands before pixels are written beside it.
    SDL_RenderFlush(m_renderer);
    if (m_machineBands == 0)
        m_machineBands = Bands::forThisMachine();
    const int wanted = bands > 0 ? bands : m_machineBands;
    if (!m_bands || m_bands->count() != wanted)
        m_bands = std::make_unique<Bands>(wanted);
    const SDL_Color bg = toSdl(background, 1);
    const SDL_FRect screen { 0, 0, static_cast<float>(f.fullScreen.w), static_cast<float>(f.fullScreen.h) };
    SDL_Surface* target = m_direct;
    auto run = [target](const Frame::Command& c, const SDL_Rect& clip) { c.paintInto(target, clip); };
    // Several strips a thread, so that one held up by a busy core leaves its share to the others.
    const int strips = m_bands->count() > 1 ? m_bands->count() * stripsPerThread : 1;
    m_bands->run([&](int piece) {
        const int top = f.fullScreen.h * piece / strips, bottom = f.fullScreen.h * (piece + 1) / strips;
        const SDL_Rect strip { 0, top, f.fullScreen.w, bottom - top };
        if (whole) {
            engine::fillPixels(target, screen, strip, bg, true);
        } else {
            for (auto& r : f.damage)
                engine::fillPixels(target, screen, intersection(r, strip), bg, true);
        }
        f.eachCommand(whole, strip, run);
    }, strips);
}

void Renderer::paintWithSdl(bool whole)
{
    Frame& f = *m_frame;
    f.clipSet = false;
    f.drawBlend = -1;
    f.direct = false;
    const SDL_Color bg = toSdl(background, 1);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, bg.r, bg.g, bg.b, bg.a);
    if (whole) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        SDL_RenderClear(m_renderer);
    } else {
        for (auto& r : f.damage) {
            SDL_RenderSetClipRect(m_renderer, &r);
            SDL_RenderFillRect(m_renderer, &r);
        }
    }

    auto run = [&](const Frame::Command& c, const SDL_Rect& clip) {
        if (!f.clipSet || !sameRect(f.setClip, clip)) {
            SDL_RenderSetClipRect(m_renderer, &clip);
            f.setClip = clip;
            f.clipSet = true;
        }
        if (c.isFill()) {
            f.direct = false;
            const int blend = c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
            if (blend != f.drawBlend) {
                SDL_SetRenderDrawBlendMode(m_renderer, static_cast<SDL_BlendMode>(blend));
                f.drawBlend = blend;
            }
            SDL_SetRenderDrawColor(m_renderer, c.color.r, c.color.g, c.color.b, c.color.a);
            SDL_RenderFillRectF(m_renderer, &c.target);
            return;
        }
        // Pixels without an SDL texture (made after drawDirectlyInto), and plain copies, are
        // painted without SDL, once what SDL holds has landed.
        if (m_direct && c.pixels && (!c.texture || (!c.turned && !c.scaled && c.color.r == 255 && c.color.g == 255 && c.color.b == 255))) {
            if (!f.direct)
                SDL_RenderFlush(m_renderer);
            f.direct = true;
            c.paintInto(m_direct, clip);
            return;
        }
        f.direct = false;
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        if (c.opaque)
            SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_NONE);
        if (c.turned)
            SDL_RenderCopyExF(m_renderer, c.texture, &c.source, &c.target, c.angle, nullptr, c.mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        else
            SDL_RenderCopyF(m_renderer, c.texture, &c.source, &c.target);
        if (c.opaque)
            SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
    };

    f.eachCommand(whole, f.fullScreen, run);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderFlush(m_renderer);
}

void Renderer::drawDirectlyInto(SDL_Surface* target)
{
    m_direct = target && target->format->format == SDL_PIXELFORMAT_ARGB8888 ? target : nullptr;
    if (m_direct)
        m_textures.keepPixels();
}

void Renderer::setClip(const Bounds& clip)
{
    const int x0 = static_cast<int>(std::floor(clip.xMin)), y0 = static_cast<int>(std::floor(clip.yMin));
    const int x1 = static_cast<int>(std::ceil(clip.xMax)), y1 = static_cast<int>(std::ceil(clip.yMax));
    m_frame->clip = { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
}

// Fills a pixel box. An opaque colour is written without blending, which gives the same
// pixels and is many times faster in the software renderer (a full-screen background: about
// 3 ms blended, a fraction of that written).
void Renderer::fillPixels(const SDL_FRect& rect, SDL_Color color)
{
    Frame& f = *m_frame;
    if (!f.inLeaf)
        beginLeaf(nullptr);
    Frame::Command c;
    c.target = rect;
    c.color = color;
    c.opaque = color.a == 255;
    c.clip = f.clip;
    c.reach = intersection({ static_cast<int>(std::floor(rect.x)) - 1, static_cast<int>(std::floor(rect.y)) - 1, static_cast<int>(std::ceil(rect.w)) + 3, static_cast<int>(std::ceil(rect.h)) + 3 }, f.clip);
    if (c.reach.w > 0 && c.reach.h > 0)
        f.commands.push_back(c);
}

void Renderer::drawChildren(const Group& group, const Context& context)
{
    for (auto& child : group.children())
        drawObject(*child, context);
}

void Renderer::drawObject(const DisplayObject& object, const Context& parent)
{
    if (!object.isVisible || object.alpha <= 0)
        return;
    Context c;
    c.toPixels = parent.toPixels * object.transform();
    c.alpha = parent.alpha * std::min(1.0, object.alpha);
    c.clip = parent.clip;

    switch (object.kind()) {
    case ObjectKind::Group:
        drawChildren(static_cast<const Group&>(object), c);
        return;
    case ObjectKind::Container: {
        const auto& container = static_cast<const Container&>(object);
        c.clip = parent.clip.intersected(c.toPixels.apply(container.clipBox()));
        if (c.clip.isEmpty() || c.clip.width() < 0.5 || c.clip.height() < 0.5)
            return;
        setClip(c.clip);
        drawChildren(container, c);
        setClip(parent.clip);
        return;
    }
    case ObjectKind::Native:
        if (auto* field = dynamic_cast<const TextField*>(&object))
            m_fields.push_back({ field, c.toPixels, c.alpha });
        else if (auto* group = dynamic_cast<const Group*>(&object))
            drawChildren(*group, c);
        return;
    default:
        break;
    }

    // Leaves entirely outside the clip cost nothing more.
    const Bounds pixels = c.toPixels.apply(grown(object.localBounds(), object.kind() == ObjectKind::Line ? static_cast<const Line&>(object).strokeWidth : 0));
    if (pixels.isEmpty() || pixels.intersected(c.clip).isEmpty())
        return;
    ++m_stats.objectsDrawn;
    beginLeaf(&object);
    switch (object.kind()) {
    case ObjectKind::Rect: drawRect(static_cast<const Rect&>(object), c); break;
    case ObjectKind::RoundedRect: drawRoundedRect(static_cast<const RoundedRect&>(object), c); break;
    case ObjectKind::Line: drawLine(static_cast<const Line&>(object), c); break;
    case ObjectKind::Image: drawImage(static_cast<const Image&>(object), c); break;
    case ObjectKind::Sprite: drawSprite(static_cast<const Sprite&>(object), c); break;
    case ObjectKind::Text: drawText(static_cast<const Text&>(object), c); break;
    default: break;
    }
    endLeaf();
}

void Renderer::fillBox(const Bounds& box, const Context& c, Color color)
{
    const SDL_Color fill = toSdl(color, c.alpha);
    if (fill.a == 0 || box.isEmpty())
        return;
    if (isAxisAligned(c.toPixels)) {
        const Point p0 = c.toPixels.apply(Point { box.xMin, box.yMin });
        const Point p1 = c.toPixels.apply(Point { box.xMax, box.yMax });
        const SDL_FRect rect { static_cast<float>(p0.x), static_cast<float>(p0.y), static_cast<float>(p1.x - p0.x), static_cast<float>(p1.y - p0.y) };
        fillPixels(rect, fill);
        return;
    }
    drawShape({ box, 0, color }, c);
}

void Renderer::drawRect(const Rect& rect, const Context& c)
{
    const Bounds box = rect.localBounds();
    // Axis-aligned, square and plain: filled boxes, crisp on whole pixels, the fastest path.
    if (isAxisAligned(c.toPixels) && !rect.strokeGradient) {
        fillBox(box, c, rect.fill);
        if (rect.strokeWidth <= 0)
            return;
        const double sw = rect.strokeWidth;
        const Bounds outer = grown(box, sw / 2);
        fillBox({ outer.xMin, outer.yMin, outer.xMax, outer.yMin + sw }, c, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMax - sw, outer.xMax, outer.yMax }, c, rect.strokeColor);
        fillBox({ outer.xMin, outer.yMin + sw, outer.xMin + sw, outer.yMax - sw }, c, rect.strokeColor);
        fillBox({ outer.xMax - sw, outer.yMin + sw, outer.xMax, outer.yMax - sw }, c, rect.strokeColor);
        return;
    }
    drawShape(lookOf(rect, 0), c);
}

void Renderer::drawRoundedRect(const RoundedRect& rect, const Context& c)
{
    drawShape(lookOf(rect, rect.cornerRadius), c);
}

Renderer::ShapeLook Renderer::lookOf(const Rect& rect, double radius)
{
    ShapeLook look { rect.localBounds(), radius, rect.fill };
    if (rect.strokeWidth > 0) {
        look.strokeWidth = rect.strokeWidth;
        look.strokeTop = rect.strokeGradient ? rect.strokeGradient->top : rect.strokeColor;
        look.strokeBottom = rect.strokeGradient ? rect.strokeGradient->bottom : rect.strokeColor;
    }
    return look;
}

void Renderer::drawShape(const ShapeLook& look, const Context& c)
{
    // Drawn as a texture of the shape at its pixel size, smoothed analytically: far fewer
    // pixels touched than triangles of its outline, and smooth edges at any angle.
    const Bounds& box = look.box;
    const double radius = look.radius;
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx;
    const double unit = std::sqrt(sx * std::abs(sy));
    ShapeKey key;
    key.width = static_cast<int>(std::lround(box.width() * sx));
    key.height = static_cast<int>(std::lround(box.height() * std::abs(sy)));
    key.radiusQuarters = static_cast<int>(std::lround(std::max(0.0, radius) * unit * 4));
    key.fill = packColor(look.fill);
    if ((key.fill & 255) == 0)
        key.fill = 0;
    if (look.strokeWidth > 0) {
        key.strokeQuarters = std::max(1, static_cast<int>(std::lround(look.strokeWidth * unit * 4)));
        key.strokeTop = packColor(look.strokeTop);
        key.strokeBottom = packColor(look.strokeBottom);
        if ((key.strokeTop & 255) == 0 && (key.strokeBottom & 255) == 0)
            key.strokeQuarters = key.strokeTop = key.strokeBottom = 0;
    }
    if (key.fill == 0 && key.strokeQuarters == 0)
        return;
    // Mirrored upside down, a box differs from itself only by its gradient's direction.
    if (sy < 0)
        std::swap(key.strokeTop, key.strokeBottom);
    double degrees = std::fmod(std::atan2(m.b, m.a) * 180.0 / M_PI + 360.0, 360.0);
    key.angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    const CachedTexture* texture = m_textures.shape(key);
    if (!texture)
        return;
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    blit(*texture, nullptr, centre, texture->width, texture->height, 0, false, opacity(c.alpha));
}

void Renderer::drawLine(const Line& line, const Context& c)
{
    if (line.points.size() < 2)
        return;
    const double width = line.strokeWidth * unitScale(c.toPixels);
    for (size_t i = 0; i + 1 < line.points.size(); ++i)
        drawSegment(c.toPixels.apply(line.points[i]), c.toPixels.apply(line.points[i + 1]), width, line.fill, c.alpha);
    // Round joins keep thick polylines closed at their bends.
    if (width > 2.5) {
        for (size_t i = 1; i + 1 < line.points.size(); ++i) {
            ShapeKey disc;
            disc.width = disc.height = static_cast<int>(std::lround(width));
            disc.radiusQuarters = disc.width * 2;
            disc.fill = packColor(line.fill);
            if (const CachedTexture* texture = m_textures.shape(disc))
                blit(*texture, nullptr, c.toPixels.apply(line.points[i]), texture->width, texture->height, 0, false, opacity(c.alpha));
        }
    }
}

void Renderer::drawSegment(Point a, Point b, double width, Color color, double alpha)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 0.01 || width <= 0)
        return;
    // A hairline keeps one visible pixel and carries its thinness as opacity.
    if (width < 1) {
        alpha *= std::max(width, 0.2);
        width = 1;
    }
    if (std::abs(a.x - b.x) < 0.01 || std::abs(a.y - b.y) < 0.01) {
        const SDL_Color c = toSdl(color, alpha);
        const double h = width / 2;
        const SDL_FRect rect = std::abs(a.x - b.x) < 0.01 ? SDL_FRect { static_cast<float>(a.x - h), static_cast<float>(std::min(a.y, b.y)), static_cast<float>(width), static_cast<float>(length) }
                                                           : SDL_FRect { static_cast<float>(std::min(a.x, b.x)), static_cast<float>(a.y - h), static_cast<float>(length), static_cast<float>(width) };
        fillPixels(rect, c);
        return;
    }
    // A slanted segment is a turned box, drawn like the other shapes.
    ShapeKey key;
    key.width = static_cast<int>(std::lround(length));
    key.height = static_cast<int>(std::lround(width));
    key.fill = packColor(color);
    const double degrees = std::fmod(std::atan2(b.y - a.y, b.x - a.x) * 180.0 / M_PI + 360.0, 360.0);
    key.angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    if (const CachedTexture* texture = m_textures.shape(key))
        blit(*texture, nullptr, { (a.x + b.x) / 2, (a.y + b.y) / 2 }, texture->width, texture->height, 0, false, opacity(alpha));
}

void Renderer::blit(const CachedTexture& texture, const SDL_Rect* source, Point centre, double width, double height, double angle, bool mirrored, Color tint, bool opaque)
{
    const SDL_Color color = toSdl(tint, 1);
    if (color.a == 0 || width <= 0 || height <= 0)
        return;
    Frame& f = *m_frame;
    if (!f.inLeaf)
        beginLeaf(nullptr);
    const int fullWidth = texture.width + 2 * texture.pad, fullHeight = texture.height + 2 * texture.pad;
    Frame::Command c;
    c.texture = texture.texture;
    c.pixels = texture.pixels;
    c.textureId = texture.id;
    c.source = source ? *source : SDL_Rect { 0, 0, fullWidth, fullHeight };
    c.target = { static_cast<float>(centre.x - width / 2), static_cast<float>(centre.y - height / 2), static_cast<float>(width), static_cast<float>(height) };
    c.color = color;
    c.clip = f.clip;
    c.turned = std::abs(angle) >= 0.01 || mirrored;
    SDL_FRect& dst = c.target;
    double x0 = dst.x, y0 = dst.y, x1 = dst.x + dst.w, y1 = dst.y + dst.h;
    if (c.turned) {
        c.angle = angle;
        c.mirrored = mirrored;
        const double radians = angle * M_PI / 180, cs = std::abs(std::cos(radians)), sn = std::abs(std::sin(radians));
        const double hw = (dst.w * cs + dst.h * sn) / 2, hh = (dst.w * sn + dst.h * cs) / 2;
        x0 = centre.x - hw;
        x1 = centre.x + hw;
        y0 = centre.y - hh;
        y1 = centre.y + hh;
    } else if (std::abs(dst.w - c.source.w) >= 0.5f || std::abs(dst.h - c.source.h) >= 0.5f) {
        // Scaled: the software renderer scales a clipped copy from a rounded part of the
        // source, which differs from the same part of the whole copy.
        c.scaled = true;
    } else {
        // Pixel for pixel: on whole pixels, so that the copy is exact and takes the fast path.
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
        dst.w = static_cast<float>(c.source.w);
        dst.h = static_cast<float>(c.source.h);
        x0 = dst.x;
        y0 = dst.y;
        x1 = dst.x + dst.w;
        y1 = dst.y + dst.h;
        c.opaque = opaque && color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
    }
    const int ix0 = static_cast<int>(std::floor(x0)) - 2, iy0 = static_cast<int>(std::floor(y0)) - 2;
    const int ix1 = static_cast<int>(std::ceil(x1)) + 2, iy1 = static_cast<int>(std::ceil(y1)) + 2;
    c.reach = intersection({ ix0, iy0, ix1 - ix0, iy1 - iy0 }, f.clip);
    if (c.reach.w > 0 && c.reach.h > 0)
        f.commands.push_back(c);
}

void Renderer::drawTexture(const CachedTexture& texture, const SDL_Rect* source, const Bounds& box, const Context& c, Color tint)
{
    if (box.isEmpty())
        return;
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx; // negative: mirrored
    double w = box.width() * sx, h = box.height() * std::abs(sy);
    if (!source && texture.pad > 0) {
        // The whole picture with its transparent border, which the box then covers too.
        w *= static_cast<double>(texture.width + 2 * texture.pad) / std::max(1, texture.width);
        h *= static_cast<double>(texture.height + 2 * texture.pad) / std::max(1, texture.height);
    }
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    blit(texture, source, centre, w, h, std::atan2(m.b, m.a) * 180.0 / M_PI, sy < 0, { tint.r, tint.g, tint.b, static_cast<float>(tint.a * c.alpha) });
}

void Renderer::drawImage(const Image& image, const Context& c)
{
    const Bounds box = image.localBounds();
    const Picture& picture = image.picture();
    const CachedTexture* texture = m_textures.picture(picture);
    if (!texture) {
        drawMissingPicture(box, c);
        return;
    }
    drawPicture(picture, *texture, { 0, 0, picture.pixelWidth(), picture.pixelHeight() }, box, c, image.fill);
}

void Renderer::drawSprite(const Sprite& sprite, const Context& c)
{
    const Bounds box = sprite.localBounds();
    const auto& sheet = sprite.sheet();
    const CachedTexture* texture = sheet.picture ? m_textures.picture(*sheet.picture) : nullptr;
    if (!texture) {
        drawMissingPicture(box, c);
        return;
    }
    const SDL_Rect frame { sheet.frameX(sprite.frame()), sheet.frameY(sprite.frame()), sheet.frameWidth, sheet.frameHeight };
    const SDL_Rect inPicture = SDL_Rect { std::max(0, frame.x), std::max(0, frame.y), std::min(frame.w, sheet.picture->pixelWidth() - std::max(0, frame.x)),
        std::min(frame.h, sheet.picture->pixelHeight() - std::max(0, frame.y)) };
    if (inPicture.w <= 0 || inPicture.h <= 0) {
        drawMissingPicture(box, c);
        return;
    }
    drawPicture(*sheet.picture, *texture, inPicture, box, c, sprite.fill);
}

void Renderer::drawPicture(const Picture& picture, const CachedTexture& texture, const SDL_Rect& region, const Bounds& box, const Context& c, Color tint)
{
    const Affine& m = c.toPixels;
    const double sx = std::hypot(m.a, m.b);
    if (sx < epsilon)
        return;
    const double sy = m.determinant() / sx;
    const double degrees = std::fmod(std::atan2(m.b, m.a) * 180.0 / M_PI + 360.0, 360.0);
    const int angleTenths = static_cast<int>(std::lround(degrees * 10)) % 3600;
    const double w = box.width() * sx, h = box.height() * std::abs(sy);
    const Point centre = m.apply(Point { (box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2 });
    const Color color { tint.r, tint.g, tint.b, static_cast<float>(tint.a * c.alpha) };
    const bool whole = region.x == 0 && region.y == 0 && region.w == picture.pixelWidth() && region.h == picture.pixelHeight();
    // Drawn at its own size and upright: the picture itself, copied pixel for pixel.
    if (angleTenths == 0 && sy > 0 && std::abs(w - region.w) < 0.5 && std::abs(h - region.h) < 0.5) {
        const SDL_Rect source { region.x + texture.pad, region.y + texture.pad, region.w, region.h };
        // An opaque picture is written as it is: its transparent border would leave the pixels
        // under it alone, and blending fully opaque pixels gives the pixels themselves.
        if (texture.opaque) {
            blit(texture, &source, centre, region.w, region.h, 0, false, color, true);
            return;
        }
        blit(texture, whole ? nullptr : &source, centre, whole ? region.w + 2.0 * texture.pad : region.w, whole ? region.h + 2.0 * texture.pad : region.h, 0, false, color);
        return;
    }
    // Scaled or turned: a smooth copy made once at that size and angle.
    if (const CachedTexture* variant = m_textures.pictureAt(picture, region, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)), angleTenths, sy < 0)) {
        blit(*variant, nullptr, centre, variant->width, variant->height, 0, false, color);
        return;
    }
    // Changing every frame: scaled and turned by the renderer.
    const SDL_Rect source { region.x + texture.pad, region.y + texture.pad, region.w, region.h };
    drawTexture(texture, whole ? nullptr : &source, box, c, tint);
}

void Renderer::drawText(const Text& text, const Context& c)
{
    if (text.text().empty())
        return;
    // Rasterised at the size it is shown: the viewport's scale times the object's own,
    // in quarter steps so that a text that pulses does not make a texture per frame.
    const double shown = unitScale(c.toPixels) / m_fonts.pixelsPerUnit();
    const double scale = std::abs(shown - 1) < 0.02 ? 1.0 : std::max(0.25, std::round(shown * 4) / 4);
    const double pixelsPerUnit = m_fonts.pixelsPerUnit() * scale;
    const Bounds box = text.localBounds();
    const CachedTexture* texture = m_textures.text(&text, 0, text.layout(), scale, text.fill, rowsInSight(box, c, pixelsPerUnit));
    if (!texture)
        return;
    int first = texture->top, last = texture->top + texture->height;
    // A wrapped text with a box of its own shows only the lines that fit in it.
    if (text.isMultiline() && text.boxHeight() > 0)
        last = std::min(last, static_cast<int>(std::lround(text.boxHeight() * pixelsPerUnit)));
    if (last <= first)
        return;
    const SDL_Rect source { 0, 0, texture->width, last - first };
    const Bounds drawn { box.xMin, box.yMin + first / pixelsPerUnit, box.xMin + texture->width / pixelsPerUnit, box.yMin + last / pixelsPerUnit };
    drawTexture(*texture, &source, drawn, c, { 1, 1, 1, 1 });
}

TextRows Renderer::rowsInSight(const Bounds& box, const Context& c, double pixelsPerUnit)
{
    // A text of a few screens is rasterised whole, so that scrolling it costs nothing. A taller
    // one only where the clip lets it be seen, in bands of rows, so that scrolling rasterises
    // it again only every few hundred rows.
    constexpr double wholeUpTo = 2048;
    constexpr double band = 512;
    if (box.height() * pixelsPerUnit <= wholeUpTo)
        return {};
    const Bounds seen = c.toPixels.inverted().apply(c.clip);
    const double from = std::clamp((seen.yMin - box.yMin) * pixelsPerUnit, -1e9, 1e9);
    const double to = std::clamp((seen.yMax - box.yMin) * pixelsPerUnit, -1e9, 1e9);
    return { static_cast<int>(std::floor(from / band) * band), static_cast<int>(std::ceil(to / band) * band) };
}

}
