#pragma once
// The contract of an object kept in an ObjectPool: Retain when it is handed out (with the
// caller's arguments), Release when it is given back, Dispose when the pool is disposed.
#include <vector>

#include "engine/core/Value.h"
#include "shell/core/IDisposable.h"

namespace Framework {

class IPoolable : public IDisposable {
public:
    virtual void Retain(const std::vector<engine::Value>& args) = 0;
    virtual void Release() = 0;
};

}  // namespace Framework
