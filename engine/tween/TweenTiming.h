#pragma once
// Time tolerance of the tweens: positions within this many seconds of a boundary (an end, a
// loop's end, a sequence entry's start) count as on it. Frame times are floats, so summing
// the frames of a 0.1 s span at 30 frames per second lands a few nanoseconds to either side of
// 0.1; the tolerance is far below any frame time.
namespace engine {
inline constexpr double kTimeEpsilon = 1e-5;
}
