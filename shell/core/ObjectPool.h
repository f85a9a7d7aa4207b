#pragma once
// A bounded pool of reusable objects. Retain hands out the most recently given-back object
// (or a new one), Release takes it back, Dispose disposes every object, free or in use, and
// leaves an empty pool that can be used again. The pool owns every object it made; callers
// hold the shared_ptr it hands out only while the object is theirs.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Value.h"
#include "shell/core/IDisposable.h"
#include "shell/core/IPoolable.h"

namespace Framework {

template <class T>
class ObjectPool : public IDisposable {
    static_assert(std::is_base_of_v<IPoolable, T>, "pooled objects implement IPoolable");
    static_assert(std::is_default_constructible_v<T>, "pooled objects have a parameterless constructor");

public:
    ObjectPool() : ObjectPool(0) {}
    // count: the most objects handed out at once; 0 or less means no limit.
    explicit ObjectPool(std::int32_t count) : _maxCount(count) {
        if (count > 0) {
            _listObject.reserve(static_cast<std::size_t>(count));
            _listInuseObject.reserve(static_cast<std::size_t>(count));
        }
    }

    bool IsUpToMax() const {
        return _maxCount > 0 && _listInuseObject.size() >= static_cast<std::size_t>(_maxCount);
    }

    // Raises engine::ArgumentOutOfRangeError at the limit (callers test IsUpToMax first).
    std::shared_ptr<T> Retain(const std::vector<engine::Value>& args = {}) {
        if (IsUpToMax()) throw engine::ArgumentOutOfRangeError();
        std::shared_ptr<T> obj;
        if (!_listObject.empty()) {
            obj = std::move(_listObject.back());
            _listObject.pop_back();
        } else {
            obj = std::make_shared<T>();
        }
        _listInuseObject.push_back(obj);
        try {
            obj->Retain(args);
        } catch (...) {
            // Not handed out after all: back to the free objects.
            _listInuseObject.pop_back();
            _listObject.push_back(std::move(obj));
            throw;
        }
        return obj;
    }

    // Gives an object back. One that this pool has not handed out (or that was given back
    // already) is refused with engine::ArgumentOutOfRangeError before anything touches it.
    void Release(const std::shared_ptr<T>& poolable) { Release(poolable.get()); }
    void Release(T* poolable) {
        auto it = std::find_if(_listInuseObject.begin(), _listInuseObject.end(),
                               [&](const std::shared_ptr<T>& o) { return o.get() == poolable; });
        if (!poolable || it == _listInuseObject.end())
            throw engine::ArgumentOutOfRangeError("the object is not in use from this pool");
        std::shared_ptr<T> obj = *it;
        obj->Release();
        _listInuseObject.erase(std::find(_listInuseObject.begin(), _listInuseObject.end(), obj));
        _listObject.push_back(std::move(obj));
    }

    // Disposes the free objects, then those in use, each in list order; every object is
    // disposed even when one raises (the first error is raised afterwards).
    void Dispose() override {
        std::vector<std::shared_ptr<T>> free = std::move(_listObject);
        std::vector<std::shared_ptr<T>> inUse = std::move(_listInuseObject);
        _listObject.clear();
        _listInuseObject.clear();
        std::exception_ptr first;
        for (auto* list : {&free, &inUse}) {
            for (auto& o : *list) {
                try {
                    o->Dispose();
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
        }
        if (first) std::rethrow_exception(first);
    }

    std::int32_t maxCount() const { return _maxCount; }
    std::size_t freeCount() const { return _listObject.size(); }
    std::size_t inUseCount() const { return _listInuseObject.size(); }

private:
    std::int32_t _maxCount;
    std::vector<std::shared_ptr<T>> _listObject;
    std::vector<std::shared_ptr<T>> _listInuseObject;
};

}  // namespace Framework
