#pragma once
// Base of reference-counted objects (resource handles, frame counters). The count starts at 0
// and has no lower bound; what happens at 0 is decided by the owner, not here.
#include <cstdint>

namespace Framework {

class Countable {
public:
    virtual ~Countable() = default;

    void Retain() {
        _referenceCount = Wrap(static_cast<std::int64_t>(_referenceCount) + 1);
        OnRetain();
    }
    void Release() { _referenceCount = Wrap(static_cast<std::int64_t>(_referenceCount) - 1); }
    bool IsUnuse() const { return _referenceCount <= 0; }
    std::int32_t referenceCount() const { return _referenceCount; }

protected:
    // Called after every Retain; does nothing here.
    virtual void OnRetain() {}

    std::int32_t _referenceCount = 0;

private:
    // 32-bit two's complement wrap-around, without signed overflow.
    static std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
};

}  // namespace Framework
