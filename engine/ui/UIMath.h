#pragma once
// Small value types and helpers shared by the UI module: a four-sided border (left, bottom,
// right, top), colour arithmetic, and the stamp counter that marks UI state changes.
#include <cstdint>

#include "engine/assets/Color.h"
#include "engine/scene/Vector2.h"

namespace engine {

struct Vector4 {
    float x = 0.0f;  // left
    float y = 0.0f;  // bottom
    float z = 0.0f;  // right
    float w = 0.0f;  // top

    constexpr Vector4() = default;
    constexpr Vector4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    constexpr bool operator==(const Vector4&) const = default;
};

namespace ui {

constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
constexpr Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
constexpr Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
constexpr Color Scale(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// A number that grows with every change of UI state (a graphic's colour, a canvas group's
// alpha, a graphic enabled or disabled). Canvases compare stamps to know what changed.
std::uint64_t NextStamp();
// The stamp of the latest change of any kind.
std::uint64_t CurrentStamp();
// The stamp of the last change of the set of UI components (enabled, disabled, destroyed).
std::uint64_t StructureStamp();
void MarkStructureChanged();

}  // namespace ui
}  // namespace engine
