#pragma once
// The framework's own dispose interface: one operation that releases what the object holds.
namespace Framework {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

}  // namespace Framework
