#pragma once
// Weak references to scene objects and components.
//
// Everything in a scene is owned by its scene; components hold each other only through
// Handle<T>, which tests false once its target is destroyed (for instance by a scene
// reload). Dereferencing a dead or empty handle throws NullReference, which the frame loop
// catches: the handler that used it stops at that step and an error is logged, and the
// game goes on.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace engine {

class NullReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of everything a handle can point at: carries a token that dies with the object.
class Trackable {
public:
    Trackable() : alive_(std::make_shared<char>(0)) {}
    // A copy is a new object with a life of its own.
    Trackable(const Trackable&) : alive_(std::make_shared<char>(0)) {}
    Trackable& operator=(const Trackable&) { return *this; }
    virtual ~Trackable() = default;
    std::weak_ptr<const void> LifeToken() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

// Originals to copies, used when a template object is copied: references that point
// inside the template are redirected to the copy.
using Remapping = std::unordered_map<const Trackable*, Trackable*>;

std::string DemangledTypeName(const char* mangled);

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) : target_(target) {
        if (target) life_ = target->LifeToken();
    }
    Handle(T& target) : Handle(&target) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : target_(other.Get()) {
        if (target_) life_ = target_->LifeToken();
    }

    // The target, or nullptr once it is gone.
    T* Get() const { return life_.expired() ? nullptr : target_; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return &Deref(); }
    T& operator*() const { return Deref(); }

    // Identity comparison; two dead handles compare equal.
    template <class U>
    bool operator==(const Handle<U>& other) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(other.Get());
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    T& Deref() const {
        T* p = Get();
        if (!p) throw NullReference("a reference to " + DemangledTypeName(typeid(T).name()) + " is not set or its object was destroyed");
        return *p;
    }
    T* target_ = nullptr;
    std::weak_ptr<const void> life_;
};

}  // namespace engine
