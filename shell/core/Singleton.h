#pragma once
// Base of the process-wide managers: Singleton<T>::instance() constructs T with its
// parameterless constructor on first use and returns the same object until Dispose, after
// which the next read constructs a new one. Nothing disposes a singleton at shutdown.
//
//     class ResManager : public Framework::Singleton<ResManager> { ... };
//     Framework::Singleton<ResManager>::instance()->Load(...);
//
// instance() hands out a shared_ptr, so an object disposed while a caller still uses it stays
// alive until that caller lets go. A derived class that overrides Dispose releases its own
// state and then calls Singleton<T>::Dispose() last.
#include <memory>

#include "shell/core/IDisposable.h"

namespace Framework {

template <class T>
class Singleton : public IDisposable {
public:
    static std::shared_ptr<T> instance() {
        if (!_instance) _instance = std::make_shared<T>();
        return _instance;
    }

    // Forgets the stored instance when it is this object (an object disposed after a newer
    // instance was made leaves the newer one alone).
    void Dispose() override {
        if (static_cast<const Singleton*>(_instance.get()) != this) return;
        // The stored pointer may be the last owner: nothing touches this object afterwards.
        std::shared_ptr<T> last = std::move(_instance);
        _instance.reset();
    }

protected:
    Singleton() = default;

private:
    static inline std::shared_ptr<T> _instance;
};

}  // namespace Framework
