/*
 * Keeps the display tree: who owns whom, in what order, and how position, opacity and visibility
 * combine down the tree. A group owns its children through unique_ptr, while each child points
 * back to its parent with a plain pointer that must change together with the ownership. Walks up
 * those parent pointers give the content-wide values.
 */
#include "engine/display/DisplayObject.h"

#include "engine/display/Group.h"

#include <algorithm>
#include <cassert>

namespace engine {

DisplayObject::~DisplayObject() = default;

// The object is destroyed before this returns, so neither the caller nor a listener of the object
// may touch it afterwards.
void DisplayObject::removeSelf()
{
    assert(m_parent && "removeSelf on an object without a parent");
    if (m_parent)
        m_parent->remove(*this);
}

void DisplayObject::toFront()
{
    if (m_parent)
        m_parent->insert(*this);
}

void DisplayObject::toBack()
{
    if (m_parent)
        m_parent->insertAt(0, *this);
}

Affine DisplayObject::contentTransform() const
{
    Affine result = transform();
    // Ancestors multiply on the left so that the object's own transform acts first: x = 10 inside
    // a group at 100 with xScale 2 lands at 120.
    for (const Group* p = m_parent; p; p = p->m_parent)
        result = p->transform() * result;
    return result;
}

Bounds DisplayObject::contentBounds() const
{
    return contentTransform().apply(localBounds());
}

double DisplayObject::effectiveAlpha() const
{
    double a = alpha;
    for (const Group* p = m_parent; p; p = p->m_parent)
        a *= p->alpha;
    return a;
}

bool DisplayObject::isShownInTree() const
{
    if (!isVisible)
        return false;
    for (const Group* p = m_parent; p; p = p->m_parent) {
        if (!p->isVisible)
            return false;
    }
    return true;
}

Group::~Group()
{
    // Children go first, topmost first, while their parent is still whole.
    while (!m_children.empty())
        m_children.pop_back();
}

DisplayObject& Group::insert(std::unique_ptr<DisplayObject> child)
{
    return insertAt(m_children.size(), std::move(child));
}

DisplayObject& Group::insertAt(size_t index, std::unique_ptr<DisplayObject> child)
{
    assert(child && !child->m_parent);
    child->m_parent = this;
    DisplayObject& ref = *child;
    // An index past the end means on top.
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<long>(index), std::move(child));
    return ref;
}

void Group::insert(DisplayObject& child)
{
    insertAt(m_children.size(), child);
}

void Group::insertAt(size_t index, DisplayObject& child)
{
    assert(child.m_parent && "only an object owned by a group can be moved");
    if (!child.m_parent)
        return;
    // A group moved into itself or its own subtree would own itself and drop off the tree.
    for (const Group* g = this; g; g = g->m_parent) {
        if (g == &child) {
            assert(false && "a group cannot be moved into its own subtree");
            return;
        }
    }
    // The index counts the list after the child has left it: in A, B, C, moving A to 1 gives B, A,
    // C, while 3 is capped at 2 and gives B, C, A.
    if (child.m_parent == this) {
        const int from = indexOf(child);
        auto owned = std::move(m_children[static_cast<size_t>(from)]);
        m_children.erase(m_children.begin() + from);
        index = std::min(index, m_children.size());
        m_children.insert(m_children.begin() + static_cast<long>(index), std::move(owned));
        return;
    }
    // detach clears the parent pointer, which the owning insertAt requires.
    auto owned = child.m_parent->detach(child);
    insertAt(index, std::move(owned));
}

std::unique_ptr<DisplayObject> Group::detach(DisplayObject& child)
{
    const int index = indexOf(child);
    if (index < 0)
        return nullptr;
    auto owned = std::move(m_children[static_cast<size_t>(index)]);
    m_children.erase(m_children.begin() + index);
    owned->m_parent = nullptr;
    return owned;
}

void Group::remove(DisplayObject& child)
{
    // The child leaves the list before its destructor runs. For an object that is not a child
    // here, detach gives null and nothing is destroyed.
    auto owned = detach(child);
    owned.reset();
}

void Group::clear()
{
    while (!m_children.empty()) {
        auto owned = std::move(m_children.back());
        m_children.pop_back();
        owned->m_parent = nullptr;
    }
}

int Group::indexOf(const DisplayObject& child) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == &child)
            return static_cast<int>(i);
    }
    return -1;
}

Bounds Group::localBounds() const
{
    Bounds result;
    // Hidden children count too; a group without children gives empty bounds.
    for (auto& child : m_children)
        result.add(child->transform().apply(child->localBounds()));
    return result;
}

}
