#pragma once
// A weak handle to a scene object or component. The scene owns every object and component;
// everyone else holds a Ref, which reads as absent (null) once its target is destroyed, even
// while the memory is still kept for the rest of the frame. Dereferencing an absent Ref raises
// engine::NullReferenceError instead of touching freed memory.
//
// T is SceneObject, Component or a class derived from Component. Two Refs are equal when they
// name the same live target; every absent Ref equals every other absent Ref (a destroyed
// target compares equal to null).
#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/core/Errors.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    // From a scene-owned target (or null).
    Ref(T* target) {  // NOLINT(google-explicit-constructor)
        if (target) {
            auto shared = std::static_pointer_cast<T>(target->shared_from_this());
            weak_ = shared;
            raw_ = target;
        }
    }
    Ref(const std::shared_ptr<T>& target) : weak_(target), raw_(target.get()) {}  // NOLINT

    // Ref<Derived> converts to Ref<Base>.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Ref(const Ref<U>& other) : weak_(other.weak()), raw_(other.RawUnchecked()) {}  // NOLINT

    // The target, or nullptr when there is none or it has been destroyed.
    T* Get() const {
        if (!raw_ || weak_.expired() || raw_->IsDestroyed()) return nullptr;
        return raw_;
    }
    bool IsAlive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsAlive(); }

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

    // The same target seen as U (a derived or sibling type), or absent when it is not a U.
    template <class U>
    Ref<U> As() const {
        T* t = Get();
        if (!t) return {};
        U* u = dynamic_cast<U*>(t);
        return u ? Ref<U>(u) : Ref<U>();
    }

    void Reset() {
        weak_.reset();
        raw_ = nullptr;
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator!=(const Ref& a, const Ref& b) { return !(a == b); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a.IsAlive(); }
    friend bool operator!=(const Ref& a, std::nullptr_t) { return a.IsAlive(); }

    // Internals used by the converting constructor.
    const std::weak_ptr<T>& weak() const { return weak_; }
    T* RawUnchecked() const { return raw_; }

private:
    T& Checked() const {
        T* t = Get();
        if (!t) throw NullReferenceError("the object has been destroyed or was never set");
        return *t;
    }

    std::weak_ptr<T> weak_;
    T* raw_ = nullptr;
};

}  // namespace engine
