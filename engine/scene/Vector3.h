/*
 * Plain value arithmetic on three floats, with conversions to and from Vector2 that drop or supply
 * z.
 */
#pragma once
// A 3D vector of floats: transform positions and scales.
#include "engine/scene/Vector2.h"

namespace engine {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float px, float py, float pz = 0.0f) : x(px), y(py), z(pz) {}
    // Explicit, so a Vector2 never turns into a Vector3 unnoticed with z set to 0.
    constexpr explicit Vector3(Vector2 v, float pz = 0.0f) : x(v.x), y(v.y), z(pz) {}

    constexpr Vector2 xy() const { return {x, y}; }
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float k) const { return {x * k, y * k, z * k}; }
    // Exact per component, z included, so equal x and y are not enough.
    constexpr bool operator==(const Vector3&) const = default;

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
};

}  // namespace engine
