/*
 * Moves and scales transform nodes, hiding from callers that some nodes show mirroring through
 * flip flags instead of a negative scale. Scale edits run in a circle: the local scale is read,
 * the flips are folded in as signs, the signed value is changed, and SetScale splits it again into
 * flags and magnitudes. Position edits follow the same read, change, write pattern without the
 * flip step. ReorderPositionZByY works on a node's children instead and spreads their depth by
 * height.
 */
#include "shell/util/TransformUtil.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "engine/skeletal/Armature.h"

namespace Framework {

namespace {

// The flip flags of the node: the armature's, else the sprite renderer's.
struct Flipper {
    // Borrowed pointers, looked up afresh for each operation and at most one of them set; a
    // Flipper should not outlive the call that made it.
    engine::skeletal::Armature* armature = nullptr;
    engine::SpriteRenderer* sprite = nullptr;

    explicit Flipper(const engine::Transform& t) {
        auto a = t.GetComponent<engine::skeletal::Armature>();
        armature = a.Get();
        if (!armature) sprite = t.GetComponent<engine::SpriteRenderer>().Get();
    }
    bool Any() const { return armature || sprite; }
    // A node with neither component reports no flip.
    bool X() const { return armature ? armature->flipX() : (sprite && sprite->flipX()); }
    bool Y() const { return armature ? armature->flipY() : (sprite && sprite->flipY()); }
    void Set(bool x, bool y) const {
        if (armature) {
            armature->SetFlipX(x);
            armature->SetFlipY(y);
        } else if (sprite) {
            sprite->SetFlipX(x);
            sprite->SetFlipY(y);
        }
    }
};

// Turns the stored scale into the one callers think in: a sprite with local x 2 and its horizontal
// flip on reads as -2.
engine::Vector3 Signed(engine::Transform& t) { return TransformUtil::CheckFlipXY(t, t.localScale()); }

void Apply(engine::Transform& t, engine::Vector3 s) { TransformUtil::SetScale(t, s.x, s.y, s.z); }

// One change of the node's world position, local position or signed scale: read, change, write.
template <class Change>
void EditPosition(engine::Transform& t, Change change) {
    // This is the world position, so under a rotated or scaled parent a change to one axis can
    // alter several local coordinates.
    engine::Vector3 p = t.position();
    change(p);
    t.SetPosition(p);
}
template <class Change>
void EditLocalPosition(engine::Transform& t, Change change) {
    engine::Vector3 p = t.localPosition();
    change(p);
    t.SetLocalPosition(p);
}
template <class Change>
void EditScale(engine::Transform& t, Change change) {
    // The change has to see the signed scale, or writing it back would clear the flips. With local
    // x 2 and the flip on, doubling x goes from -2 to -4, and Apply stores 4 with the flip still
    // on.
    engine::Vector3 s = Signed(t);
    change(s);
    Apply(t, s);
}

}  // namespace

void TransformUtil::SetPosition(engine::Transform& transform, float x, float y, float z) { transform.SetPosition({x, y, z}); }

void TransformUtil::SetPositionXY(engine::Transform& transform, float x, float y) {
    engine::Vector3 p = transform.position();
    transform.SetPosition({x, y, p.z});
}

void TransformUtil::SetPositionX(engine::Transform& transform, float v) {
    EditPosition(transform, [v](engine::Vector3& p) { p.x = v; });
}

void TransformUtil::SetPositionY(engine::Transform& transform, float v) {
    EditPosition(transform, [v](engine::Vector3& p) { p.y = v; });
}

void TransformUtil::SetPositionZ(engine::Transform& transform, float v) {
    EditPosition(transform, [v](engine::Vector3& p) { p.z = v; });
}

void TransformUtil::SetLocalPosition(engine::Transform& transform, float x, float y, float z) {
    transform.SetLocalPosition({x, y, z});
}

void TransformUtil::SetLocalPositionXY(engine::Transform& transform, float x, float y) {
    engine::Vector3 p = transform.localPosition();
    transform.SetLocalPosition({x, y, p.z});
}

void TransformUtil::SetLocalPositionX(engine::Transform& transform, float v) {
    EditLocalPosition(transform, [v](engine::Vector3& p) { p.x = v; });
}

void TransformUtil::SetLocalPositionY(engine::Transform& transform, float v) {
    EditLocalPosition(transform, [v](engine::Vector3& p) { p.y = v; });
}

void TransformUtil::SetLocalPositionZ(engine::Transform& transform, float v) {
    EditLocalPosition(transform, [v](engine::Vector3& p) { p.z = v; });
}

void TransformUtil::SetScale(engine::Transform& transform, float x, float y, float z) {
    const Flipper f(transform);
    if (f.Any()) {
        // Both flags are rewritten on each call, even when only one axis was meant to change. Zero
        // counts as not flipped, so scaling a mirrored node to 0 forgets its direction, and
        // multiplying it later cannot bring that back.
        f.Set(x < 0.0f, y < 0.0f);
        // Only x and y lose their sign; there is no flip flag for z, so a negative z is stored as
        // it is.
        transform.SetLocalScale({std::fabs(x), std::fabs(y), z});
    } else {
        transform.SetLocalScale({x, y, z});
    }
}

engine::Vector3 TransformUtil::GetScale(engine::Transform& transform) { return Signed(transform); }

void TransformUtil::SetScaleXY(engine::Transform& transform, float x, float y) {
    // The stored z can be used directly because flips never touch it, while the signs of x and y
    // decide the new flips.
    SetScale(transform, x, y, transform.localScale().z);
}

void TransformUtil::SetScaleX(engine::Transform& transform, float v) {
    EditScale(transform, [v](engine::Vector3& s) { s.x = v; });
}

void TransformUtil::SetScaleY(engine::Transform& transform, float v) {
    EditScale(transform, [v](engine::Vector3& s) { s.y = v; });
}

void TransformUtil::SetScaleZ(engine::Transform& transform, float v) {
    EditScale(transform, [v](engine::Vector3& s) { s.z = v; });
}

// A negative rate mirrors the node: on a flip-aware node with non-zero x and y it toggles both
// flips, and it also negates z.
void TransformUtil::MulScale(engine::Transform& transform, float rate) { Apply(transform, Signed(transform) * rate); }

void TransformUtil::MulScaleXY(engine::Transform& transform, float rate) {
    EditScale(transform, [rate](engine::Vector3& s) {
        s.x *= rate;
        s.y *= rate;
    });
}

void TransformUtil::MulScaleX(engine::Transform& transform, float rate) {
    EditScale(transform, [rate](engine::Vector3& s) { s.x *= rate; });
}

void TransformUtil::MulScaleY(engine::Transform& transform, float rate) {
    EditScale(transform, [rate](engine::Vector3& s) { s.y *= rate; });
}

void TransformUtil::MulScaleZ(engine::Transform& transform, float rate) {
    EditScale(transform, [rate](engine::Vector3& s) { s.z *= rate; });
}

void TransformUtil::ReverseScaleX(engine::Transform& transform) {
    // An unflipped sprite with x 2 becomes -2, stored as 2 with the flip on; a second call turns
    // the flip off again.
    EditScale(transform, [](engine::Vector3& s) { s.x = -s.x; });
}

void TransformUtil::ReverseScaleY(engine::Transform& transform) {
    EditScale(transform, [](engine::Vector3& s) { s.y = -s.y; });
}

void TransformUtil::ReverseScaleZ(engine::Transform& transform) {
    EditScale(transform, [](engine::Vector3& s) { s.z = -s.z; });
}

void TransformUtil::ReorderPositionZByY(engine::Transform& transform, float minZ, float maxZ) {
    const int n = transform.childCount();
    if (n <= 0) return;
    std::vector<engine::Transform*> children;
    children.reserve(static_cast<std::size_t>(n));
    // Only this list of pointers gets sorted; the children's order under their parent stays as it
    // was.
    for (int i = 0; i < n; ++i) children.push_back(transform.GetChild(i).Get());
    // Highest first: every later child that stands higher than the one now at i takes its
    // place (equal heights keep their order relative to position i).
    for (int i = 0; i < n; ++i) {
        // Swapping during the scan leaves the highest remaining child at i once the inner loop
        // ends. The pairwise comparison grows with the square of the child count, which matters
        // for large groups.
        for (int j = i; j < n; ++j) {
            if (children[j]->localPosition().y > children[i]->localPosition().y) std::swap(children[i], children[j]);
        }
    }
    for (int j = 0; j < n; ++j) {
        engine::Vector3 p = children[j]->localPosition();
        // Dividing by n leaves the last child one step short of maxZ: with minZ 0, maxZ 10 and
        // four children the depths are 0, 2.5, 5 and 7.5. Passing a maxZ below minZ reverses the
        // direction.
        p.z = minZ + static_cast<float>(j) * (maxZ - minZ) / static_cast<float>(n);
        children[j]->SetLocalPosition(p);
    }
}

engine::Vector3 TransformUtil::CheckFlipXY(engine::Transform& transform, engine::Vector3 scale) {
    const Flipper f(transform);
    if (!f.Any()) return scale;
    // The sign is toggled, not forced negative, so a scale that already carries a minus on a
    // flipped axis comes out positive. Pass the stored local scale, not one that has been through
    // here before.
    if (f.X()) scale.x *= -1.0f;
    if (f.Y()) scale.y *= -1.0f;
    return scale;
}

}  // namespace Framework
