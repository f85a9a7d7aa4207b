/*
 * Counts advances and, once _frame of them have accumulated, calls the listener with the real
 * seconds since the previous firing.
 */
#include "shell/core/FrameCounter.h"

#include <utility>

#include "engine/core/Time.h"

namespace Framework {

namespace {
float RealNow() { return static_cast<float>(engine::Time::RealtimeSinceStartup()); }
}  // namespace

FrameCounter::FrameCounter(std::int32_t frame, std::int32_t times, Listener listener)
    : _frame(frame), _times(times), _listener(std::move(listener)), _lastStartTime(RealNow()) {}

bool FrameCounter::Update() {
    if (_frameCount < INT32_MAX) ++_frameCount;
    if (_frameCount < _frame) return false;
    float t = RealNow();
    // Called before any counter is reset: if it throws, _frameCount stays at or above _frame, so
    // the next advance fires again.
    _listener(t - _lastStartTime);
    _lastStartTime = t;
    _frameCount = 0;
    if (_timeCount < INT32_MAX) ++_timeCount;
    return _times > 0 && _timeCount >= _times;
}

}  // namespace Framework
