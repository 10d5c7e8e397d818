// Reference counting: the ownership model of every engine object.
//
// A Ref starts with one reference held by its creator. retain/release move the
// count; autorelease hands the creator's reference to the pool, which drops it
// at the end of the frame. RefPtr is the smart handle for owning fields.
// Not thread-safe: the engine runs on one thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Drops one reference; the object is deleted when none is left.
    void release();
    // Gives one reference to the current autorelease pool; returns this.
    Ref* autorelease();
    std::uint32_t getReferenceCount() const { return m_referenceCount; }

  protected:
    Ref() = default;

  private:
    std::uint32_t m_referenceCount = 1;
};

// Holds the references handed over by autorelease until the end of the frame.
class AutoreleasePool {
  public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    // Releases every object added so far (objects added meanwhile wait for the next drain).
    void clear();
    std::size_t size() const { return m_objects.size(); }
    bool contains(const Ref* object) const;

  private:
    std::vector<Ref*> m_objects;
};

// Hands a new object's creator reference to the pool: `return autoreleased(new Sprite());`.
template <typename T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

// Owning handle: retains what it holds, releases it when reset or destroyed.
template <typename T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T* object) : m_object(object) {  // NOLINT(google-explicit-constructor)
        if (m_object) m_object->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.m_object) {}
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other) {
        if (this != &other) assign(other.m_object);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    RefPtr& operator=(T* object) {
        assign(object);
        return *this;
    }

    // Takes over the creator's reference of a new object (no extra retain).
    static RefPtr adopt(T* fresh) {
        RefPtr handle;
        handle.m_object = fresh;
        return handle;
    }

    void reset() {
        if (T* old = std::exchange(m_object, nullptr)) old->release();
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    operator T*() const { return m_object; }  // NOLINT(google-explicit-constructor)

  private:
    void assign(T* object) {
        if (object) object->retain();
        T* old = std::exchange(m_object, object);
        if (old) old->release();
    }

    T* m_object = nullptr;
};

}  // namespace engine
