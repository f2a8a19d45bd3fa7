#pragma once

#include <memory>

namespace engine {

// Base of every object that others may refer to without owning it. A Weak<T> to a Trackable
// turns empty the moment the object is destroyed, so a late callback finds nothing to act on.
class Trackable {
public:
    Trackable() : m_token(std::make_shared<Trackable*>(this)) {}
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() { *m_token = nullptr; }

    std::weak_ptr<Trackable*> token() const { return m_token; }

private:
    std::shared_ptr<Trackable*> m_token;
};

// A non-owning handle that checks whether its object still exists.
template<class T>
class Weak {
public:
    Weak() = default;
    Weak(T* object) : m_token(object ? object->token() : std::weak_ptr<Trackable*>()) {}
    Weak(T& object) : m_token(object.token()) {}

    T* get() const
    {
        auto token = m_token.lock();
        return token && *token ? static_cast<T*>(*token) : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { m_token.reset(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    std::weak_ptr<Trackable*> m_token;
};

}
