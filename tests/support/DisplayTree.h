#pragma once

// Walks of the display tree for tests: every object under a group in drawing order, whether it
// is drawn or takes touches, and the box of what it draws.
//
//     for (const engine::Text* text : collectAll<engine::Text>(stage, isDrawn)) ...
//     walkTree(view, [&](const engine::DisplayObject& object) { ...; return true; });

#include "engine/display/Group.h"

#include <functional>
#include <optional>
#include <vector>

namespace kalvo::testing {

// Calls `visit` for every object under `root` (not `root` itself) in drawing order, bottom
// first, a group before its children. A visit that returns false skips that group's children.
void walkTree(const engine::Group& root, const std::function<bool(const engine::DisplayObject&)>& visit);

// Every object of type T under `root` that `keep` accepts (all of them without it), in
// drawing order.
template<class T>
std::vector<const T*> collectAll(const engine::Group& root, const std::function<bool(const engine::DisplayObject&)>& keep = {})
{
    std::vector<const T*> out;
    walkTree(root, [&](const engine::DisplayObject& object) {
        if (auto* typed = dynamic_cast<const T*>(&object); typed && (!keep || keep(object)))
            out.push_back(typed);
        return true;
    });
    return out;
}

// Drawn: shown along its parent chain and not fully transparent.
bool isDrawn(const engine::DisplayObject& object);
// Takes touches: it has a touch or tap listener and is drawn or hit-testable, and no group
// above it hides it.
bool takesTouches(const engine::DisplayObject& object);
// Whether `ancestor` holds `object` in its subtree (or is it).
bool isWithin(const engine::DisplayObject& object, const engine::DisplayObject& ancestor);

// The box, in content units, of what the object draws: for a picture or an image sheet's frame
// the part of it that is not (nearly) transparent, for anything else its box. Nothing for a
// picture that is transparent throughout.
std::optional<engine::Bounds> drawnBox(const engine::DisplayObject& object);

}
