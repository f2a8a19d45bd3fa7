#include "support/DisplayTree.h"

#include "engine/display/Image.h"

#include <SDL2/SDL.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace kalvo::testing {

using namespace engine;

namespace {

// Pixels this opaque or more count as drawn: soft edges and shadows fade out below it.
constexpr Uint8 drawnAlpha = 24;

// The drawn part of `region` of a picture, in its pixels; empty when all of it is clear.
Bounds opaquePart(const Picture& picture, SDL_Rect region)
{
    SDL_Surface* surface = picture.surface();
    Bounds box;
    if (!surface)
        return Bounds::of(region.x, region.y, region.x + region.w, region.y + region.h);
    region.w = std::min(region.w, surface->w - region.x);
    region.h = std::min(region.h, surface->h - region.y);
    for (int y = region.y; y < region.y + region.h; ++y) {
        const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        for (int x = region.x; x < region.x + region.w; ++x) {
            // RGBA32: the fourth byte of each pixel is its alpha, whatever the byte order.
            if (row[4 * x + 3] >= drawnAlpha) {
                box.add(Point { double(x), double(y) });
                box.add(Point { double(x + 1), double(y + 1) });
            }
        }
    }
    return box;
}

// The app's picture files never change, so the scan of each region of each is kept (by the
// file, not by the picture, which a later one may take the place of).
const Bounds& cachedOpaquePart(const Picture& picture, const SDL_Rect& region)
{
    static std::mutex lock;
    static std::map<std::tuple<std::string, int, int, int, int, int, int>, Bounds> parts;
    const std::scoped_lock guard(lock);
    const auto key = std::make_tuple(picture.source(), picture.pixelWidth(), picture.pixelHeight(), region.x, region.y, region.w, region.h);
    auto it = parts.find(key);
    if (it == parts.end())
        it = parts.emplace(key, opaquePart(picture, region)).first;
    return it->second;
}

// The local box of the drawn part of a picture region shown in `box`.
std::optional<Bounds> drawnPart(const Picture& picture, const SDL_Rect& region, const Bounds& box)
{
    const Bounds opaque = cachedOpaquePart(picture, region);
    if (opaque.isEmpty())
        return std::nullopt;
    const double sx = box.width() / std::max(1, region.w), sy = box.height() / std::max(1, region.h);
    return Bounds::of(box.xMin + (opaque.xMin - region.x) * sx, box.yMin + (opaque.yMin - region.y) * sy, box.xMin + (opaque.xMax - region.x) * sx,
        box.yMin + (opaque.yMax - region.y) * sy);
}

}

void walkTree(const Group& root, const std::function<bool(const DisplayObject&)>& visit)
{
    for (const auto& child : root.children()) {
        if (!visit(*child))
            continue;
        if (auto* inner = dynamic_cast<const Group*>(child.get()))
            walkTree(*inner, visit);
    }
}

bool isDrawn(const DisplayObject& object)
{
    return object.isShownInTree() && object.effectiveAlpha() > 0;
}

bool takesTouches(const DisplayObject& object)
{
    if (!object.touchListener && !object.tapListener)
        return false;
    // A group hidden with isVisible false hides its whole subtree unless it is hit-testable.
    for (const Group* group = object.parent(); group; group = group->parent()) {
        if (!group->isVisible && !group->isHitTestable)
            return false;
    }
    if (object.kind() == ObjectKind::Group || object.kind() == ObjectKind::Container)
        return object.isVisible || object.isHitTestable;
    return object.isHitTestable || isDrawn(object);
}

bool isWithin(const DisplayObject& object, const DisplayObject& ancestor)
{
    for (const DisplayObject* at = &object; at; at = at->parent()) {
        if (at == &ancestor)
            return true;
    }
    return false;
}

std::optional<Bounds> drawnBox(const DisplayObject& object)
{
    std::optional<Bounds> local = object.localBounds();
    if (auto* image = dynamic_cast<const Image*>(&object); image && !image->picture().missing()) {
        const Picture& picture = image->picture();
        local = drawnPart(picture, { 0, 0, picture.pixelWidth(), picture.pixelHeight() }, image->localBounds());
    } else if (auto* sprite = dynamic_cast<const Sprite*>(&object); sprite && sprite->sheet().picture && !sprite->sheet().picture->missing()) {
        const ImageSheet& sheet = sprite->sheet();
        const SDL_Rect frame { sheet.frameX(sprite->frame()), sheet.frameY(sprite->frame()), sheet.frameWidth, sheet.frameHeight };
        local = drawnPart(*sheet.picture, frame, sprite->localBounds());
    }
    if (!local || local->isEmpty())
        return std::nullopt;
    return object.contentTransform().apply(*local);
}

}
