#pragma once
// The position, rotation and scale of a scene object relative to its parent. The scene is
// 2D: rotation is an angle in degrees about the z axis; z carries drawing depth and is
// offset and scaled by the parent's z but never mixed with x and y.
//
// The hierarchy itself belongs to the scene object; the Transform offers the same operations
// (parent, children, Find, sibling order) for code written against transforms.
#include <cstdint>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Vector3.h"

namespace engine {

class Transform : public Component {
public:
    // A 2D affine map plus an independent z map: (x, y) -> (a x + c y + tx, b x + d y + ty),
    // z -> sz z + tz.
    struct Matrix {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        float sz = 1, tz = 0;
        Vector3 Apply(Vector3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz}; }
        Matrix operator*(const Matrix& m) const;  // this after m
        Matrix Inverse() const;                   // identity-safe: a singular axis maps to 0
    };

    virtual Vector3 localPosition() const { return localPosition_; }
    virtual void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        MarkChanged();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        MarkChanged();
    }
    // Degrees about z.
    float localRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) {
        localRotation_ = degrees;
        MarkChanged();
    }

    // Grows with every change of any transform and of the hierarchy (parents, sibling order,
    // active flags, objects made or destroyed), so that layouts know when to look again.
    static std::uint64_t revision() { return revision_; }
    static void MarkChanged() { ++revision_; }

    // World values, through every parent.
    Vector3 position() const;
    void SetPosition(Vector3 world);
    float rotation() const;
    void SetRotation(float degrees);
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const { return LocalToWorld().Apply(local); }
    Vector3 InverseTransformPoint(Vector3 world) const { return LocalToWorld().Inverse().Apply(world); }
    Matrix LocalMatrix() const;
    Matrix LocalToWorld() const;

    // The hierarchy, through the scene object.
    Ref<Transform> parent() const;
    void SetParent(const Ref<Transform>& parent, bool worldPositionStays = true);
    int childCount() const;
    Ref<Transform> GetChild(int index) const;
    Ref<Transform> Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling();
    void SetAsLastSibling();
    bool IsChildOf(const Transform& ancestor) const;

    // World pose kept across a change of parent.
    struct WorldPose {
        Vector3 position;
        float rotation = 0;
        Vector3 scale;
    };
    WorldPose CaptureWorldPose() const;
    void RestoreWorldPose(const WorldPose& pose);

protected:
    static inline std::uint64_t revision_ = 0;
    Vector3 localPosition_;
    Vector3 localScale_ = Vector3::one();
    float localRotation_ = 0.0f;
};

}  // namespace engine
