#pragma once
// Base of the manager components: the component registers itself in MonoSingleton<T>::instance
// when it is created (Awake) and is forgotten when it is destroyed (OnDestroy). A second live
// component of the same type is refused by its creation hook with an invalid-operation error
// ("This is a singleton, type is Framework.Scheduler."), which the engine logs; the first one
// stays registered. A destroyed component reads as empty.
//
// T names itself for that message with a static member in the dotted form of its namespace:
//     class Scheduler : public MonoSingleton<Scheduler> {
//     public:
//         static constexpr const char* FullTypeName = "Framework.Scheduler";
//     };
// An override of Awake calls MonoSingleton<T>::Awake() first; an override of OnDestroy calls
// MonoSingleton<T>::OnDestroy() last.
#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace Framework {

template <class T>
class MonoSingleton : public engine::Component {
public:
    // The registered component, or empty; readable and writable.
    static inline engine::Ref<T> instance;

    // Creation hook.
    void Awake() override {
        T* self = static_cast<T*>(this);
        if (instance.IsAlive() && instance.Get() != self)
            throw engine::InvalidOperationError(std::string("This is a singleton, type is ") + T::FullTypeName + ".");
        instance = engine::Ref<T>(self);
    }

    // Destruction hook: forgets the registered component when it is this one, so that
    // destroying a refused duplicate leaves the registered manager in place.
    void OnDestroy() override {
        T* registered = instance.Get();
        if (!registered || registered == static_cast<T*>(this)) instance.Reset();
    }
};

}  // namespace Framework
