/*
 * Converts between local and world values by multiplying matrices up the parent chain. No world
 * value is cached, so each read walks to the root again. Direct writes to rotation or scale are
 * paired with MarkChanged, and positions go through the virtual SetLocalPosition. The hierarchy
 * calls at the end forward to the scene object.
 */
#include "engine/scene/Transform.h"

#include <cmath>
#include <numbers>

#include "engine/scene/SceneObject.h"

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
// A parent axis scaled to zero yields 0 here instead of infinity or NaN.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
}  // namespace

Transform::Matrix Transform::Matrix::operator*(const Matrix& m) const {
    Matrix r;
    r.a = a * m.a + c * m.b;
    r.b = b * m.a + d * m.b;
    r.c = a * m.c + c * m.d;
    r.d = b * m.c + d * m.d;
    // The translation of m passes through this map first: scale 2 at 10 applied to a child at 3
    // gives 2 * 3 + 10 = 16.
    r.tx = a * m.tx + c * m.ty + tx;
    r.ty = b * m.tx + d * m.ty + ty;
    r.sz = sz * m.sz;
    r.tz = sz * m.tz + tz;
    return r;
}

Transform::Matrix Transform::Matrix::Inverse() const {
    Matrix r;
    float det = a * d - b * c;
    // One flat axis is enough to make both x and y map to 0; z is inverted separately.
    if (det == 0.0f) {
        r.a = r.b = r.c = r.d = 0.0f;
        r.tx = r.ty = 0.0f;
    } else {
        r.a = d / det;
        r.b = -b / det;
        r.c = -c / det;
        r.d = a / det;
        // Uses the inverted terms set above. For scale 2 at 10, r.a is 0.5 and r.tx is -5, so 16
        // maps back to 3.
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
    }
    r.sz = SafeDiv(1.0f, sz);
    r.tz = -r.sz * tz;
    return r;
}

Transform::Matrix Transform::LocalMatrix() const {
    float rad = localRotation_ * kDegToRad;
    float cs = std::cos(rad), sn = std::sin(rad);
    // Read through the virtual getter, so a derived class that computes its position is respected.
    Vector3 p = localPosition();
    Matrix m;
    m.a = cs * localScale_.x;
    m.b = sn * localScale_.x;
    m.c = -sn * localScale_.y;
    m.d = cs * localScale_.y;
    m.tx = p.x;
    m.ty = p.y;
    m.sz = localScale_.z;
    m.tz = p.z;
    return m;
}

Transform::Matrix Transform::LocalToWorld() const {
    Matrix m = LocalMatrix();
    // Each parent goes on the left, so the nearest one is applied first and the root last.
    for (SceneObject* o = gameObject().parent().Get(); o; o = o->parent().Get()) m = o->transform().LocalMatrix() * m;
    return m;
}

Vector3 Transform::position() const {
    auto p = gameObject().parent();
    // The local position lies in the parent's space, so the parent's matrix is used and not this
    // one's.
    return p ? p->transform().TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 world) {
    auto p = gameObject().parent();
    SetLocalPosition(p ? p->transform().InverseTransformPoint(world) : world);
}

float Transform::rotation() const {
    Matrix m = LocalToWorld();
    // The angle of the mapped x axis, within -180 to 180: a turn of 270 degrees reads as -90.
    return std::atan2(m.b, m.a) * kRadToDeg;
}

void Transform::SetRotation(float degrees) {
    auto p = gameObject().parent();
    localRotation_ = p ? degrees - p->transform().rotation() : degrees;
    MarkChanged();
}

Vector3 Transform::lossyScale() const {
    Matrix m = LocalToWorld();
    float sx = std::sqrt(m.a * m.a + m.b * m.b);
    float sy = std::sqrt(m.c * m.c + m.d * m.d);
    // Mirroring is always reported on y: a scale of (-1, 1) reads as (1, -1) with a rotation of
    // 180.
    if (m.a * m.d - m.b * m.c < 0.0f) sy = -sy;
    return {sx, sy, m.sz};
}

Transform::WorldPose Transform::CaptureWorldPose() const { return {position(), rotation(), lossyScale()}; }

// Expects the new parent to be in place already, as SceneObject::SetParent arranges.
void Transform::RestoreWorldPose(const WorldPose& pose) {
    MarkChanged();
    auto p = gameObject().parent();
    if (!p) {
        localRotation_ = pose.rotation;
        localScale_ = pose.scale;
        SetLocalPosition(pose.position);
        return;
    }
    const Transform& pt = p->transform();
    Vector3 ps = pt.lossyScale();
    localRotation_ = pose.rotation - pt.rotation();
    // A world scale of 3 under a parent scale of 2 becomes 1.5.
    localScale_ = {SafeDiv(pose.scale.x, ps.x), SafeDiv(pose.scale.y, ps.y), SafeDiv(pose.scale.z, ps.z)};
    SetLocalPosition(pt.InverseTransformPoint(pose.position));
}

Ref<Transform> Transform::parent() const {
    auto p = gameObject().parent();
    return p ? Ref<Transform>(&p->transform()) : Ref<Transform>();
}

void Transform::SetParent(const Ref<Transform>& parent, bool worldPositionStays) {
    Transform* t = parent.Get();
    gameObject().SetParent(t ? Ref<SceneObject>(&t->gameObject()) : Ref<SceneObject>(), worldPositionStays);
}

int Transform::childCount() const { return gameObject().childCount(); }

// A bad index throws inside SceneObject::GetChild, before the result is dereferenced.
Ref<Transform> Transform::GetChild(int index) const { return Ref<Transform>(&gameObject().GetChild(index)->transform()); }

Ref<Transform> Transform::Find(std::string_view path) const {
    auto o = gameObject().Find(path);
    return o ? Ref<Transform>(&o->transform()) : Ref<Transform>();
}

int Transform::GetSiblingIndex() const { return gameObject().GetSiblingIndex(); }
void Transform::SetSiblingIndex(int index) { gameObject().SetSiblingIndex(index); }
void Transform::SetAsFirstSibling() { gameObject().SetAsFirstSibling(); }
void Transform::SetAsLastSibling() { gameObject().SetAsLastSibling(); }
bool Transform::IsChildOf(const Transform& ancestor) const { return gameObject().IsChildOf(ancestor.gameObject()); }

}  // namespace engine
