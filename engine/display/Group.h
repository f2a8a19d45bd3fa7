#pragma once

#include "engine/display/DisplayObject.h"

#include <memory>
#include <vector>

namespace engine {

// Owns its children; the last child is drawn on top. Removing a group destroys its subtree.
class Group : public DisplayObject {
public:
    Group() : DisplayObject(ObjectKind::Group) {}
    ~Group() override;

    // Constructs a child on top and returns it.
    template<class T, class... Args>
    T& add(Args&&... args)
    {
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *child;
        insert(std::move(child));
        return ref;
    }

    // Takes ownership of `child` and puts it on top (or at `index`, 0 = bottom).
    DisplayObject& insert(std::unique_ptr<DisplayObject> child);
    DisplayObject& insertAt(size_t index, std::unique_ptr<DisplayObject> child);
    // Moves a child of another group (or of this one) here, on top or at `index`; a group is
    // never moved into its own subtree (a bug: asserted, and left where it is).
    void insert(DisplayObject& child);
    void insertAt(size_t index, DisplayObject& child);
    // Gives up ownership of a child without destroying it.
    std::unique_ptr<DisplayObject> detach(DisplayObject& child);
    // Destroys one child, or every child.
    void remove(DisplayObject& child);
    void clear();

    size_t numChildren() const { return m_children.size(); }
    DisplayObject& child(size_t index) const { return *m_children.at(index); }
    const std::vector<std::unique_ptr<DisplayObject>>& children() const { return m_children; }
    // Position of a child, or -1.
    int indexOf(const DisplayObject& child) const;

    // Union of the children's boxes in this group's coordinates.
    Bounds localBounds() const override;

protected:
    explicit Group(ObjectKind kind) : DisplayObject(kind) {}

private:
    friend class DisplayObject;
    std::vector<std::unique_ptr<DisplayObject>> m_children;
};

// A group that draws and takes touches only inside its own box of width × height, placed by
// its anchor (0.5: the box is centred on the origin). Children use the same coordinates.
class Container : public Group {
public:
    Container(double width, double height) : Group(ObjectKind::Container), width(width), height(height) {}
    double width;
    double height;
    Bounds clipBox() const { return anchoredBox(width, height, anchorX, anchorY); }
    Bounds localBounds() const override { return clipBox(); }
};

}
