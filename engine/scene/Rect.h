/*
 * A plain value type that stores a corner and a size and works out the other corner and the centre
 * on request.
 */
#pragma once
// An axis-aligned rectangle: its lower-left corner (x, y) and its size.
#include "engine/scene/Vector2.h"

namespace engine {

// Rect(10, 20, 30, 40) has max (40, 60) and center (25, 40). Sizes are not checked: with a
// negative width xMax falls below xMin, and Contains is false for every point.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}

    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Whether p lies inside, edges included.
    constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x <= xMax() && p.y >= yMin() && p.y <= yMax(); }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace engine
