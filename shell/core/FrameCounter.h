#pragma once
// One scheduled frame listener: fires on every frame-th advance, times times (0 or less:
// without end), with the real seconds since it was created or last fired. Its reference
// count is 1 while it is registered and 0 once removed.
#include <cstdint>

#include "engine/core/Delegate.h"
#include "shell/core/Countable.h"

namespace Framework {

class FrameCounter : public Countable {
public:
    using Listener = engine::Delegate<void(float)>;

    FrameCounter(std::int32_t frame, std::int32_t times, Listener listener);

    // Advances once; true when the entry has fired for the last time. An error raised by the
    // listener reaches the caller and leaves the counters as they were before the firing
    // (apart from the advance).
    bool Update();
    bool Equals(const Listener& listener) const { return _listener == listener; }

    std::int32_t frame() const { return _frame; }
    std::int32_t times() const { return _times; }
    std::int32_t frameCount() const { return _frameCount; }
    std::int32_t timeCount() const { return _timeCount; }
    float lastStartTime() const { return _lastStartTime; }

protected:
    std::int32_t _frame;
    std::int32_t _times;
    Listener _listener;
    std::int32_t _frameCount = 0;
    std::int32_t _timeCount = 0;
    float _lastStartTime;
};

}  // namespace Framework
