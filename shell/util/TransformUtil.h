#pragma once
// Position and scale of a transform node in one call, for scripts. World position is the
// node's position in the scene, local position is relative to its parent.
//
// Scale is flip-aware: a node with a skeletal armature, or else a sprite renderer, keeps its
// local scale positive on x and y and shows a negative scale through the armature's or the
// sprite's flip flags (the armature is looked for first). Other nodes keep the scale as given,
// negative values included.
#include "engine/scene/Transform.h"
#include "engine/scene/Vector3.h"

namespace Framework {

class TransformUtil {
public:

    static void SetPosition(engine::Transform& transform, float x, float y, float z);
    static void SetPositionXY(engine::Transform& transform, float x, float y);
    static void SetPositionX(engine::Transform& transform, float v);
    static void SetPositionY(engine::Transform& transform, float v);
    static void SetPositionZ(engine::Transform& transform, float v);

    static void SetLocalPosition(engine::Transform& transform, float x, float y, float z);
    static void SetLocalPositionXY(engine::Transform& transform, float x, float y);
    static void SetLocalPositionX(engine::Transform& transform, float v);
    static void SetLocalPositionY(engine::Transform& transform, float v);
    static void SetLocalPositionZ(engine::Transform& transform, float v);

    // With an armature: its horizontal flip = (x < 0), vertical flip = (y < 0), local scale =
    // (|x|, |y|, z); else with a sprite renderer the same with the sprite's flips; else the
    // local scale = (x, y, z).
    static void SetScale(engine::Transform& transform, float x, float y, float z);
    // The local scale with the flips folded back in (x negated when flipped horizontally, y
    // when flipped vertically).
    static engine::Vector3 GetScale(engine::Transform& transform);
    static void SetScaleXY(engine::Transform& transform, float x, float y);
    // One axis replaced, the others kept as GetScale gives them (flips kept).
    static void SetScaleX(engine::Transform& transform, float v);
    static void SetScaleY(engine::Transform& transform, float v);
    static void SetScaleZ(engine::Transform& transform, float v);

    // The signed scale times rate (on all axes, x and y, or one axis), then SetScale.
    static void MulScale(engine::Transform& transform, float rate);
    static void MulScaleXY(engine::Transform& transform, float rate);
    static void MulScaleX(engine::Transform& transform, float rate);
    static void MulScaleY(engine::Transform& transform, float rate);
    static void MulScaleZ(engine::Transform& transform, float rate);

    // One axis of the signed scale negated, then SetScale: on a sprite or armature this
    // toggles the flip, on a plain node it negates the local scale.
    static void ReverseScaleX(engine::Transform& transform);
    static void ReverseScaleY(engine::Transform& transform);
    static void ReverseScaleZ(engine::Transform& transform);

    // Gives the children depth by height: sorted by local y, highest first, the child at
    // sorted position j gets local z = minZ + j * (maxZ - minZ) / n (x and y kept).
    static void ReorderPositionZByY(engine::Transform& transform, float minZ, float maxZ);

    // scale with x negated when the node is flipped horizontally and y when it is flipped
    // vertically (armature first, else sprite renderer; a plain node changes nothing).
    static engine::Vector3 CheckFlipXY(engine::Transform& transform, engine::Vector3 scale);
};

}  // namespace Framework
