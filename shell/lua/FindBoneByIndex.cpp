/*
 * Makes or finds child nodes that follow armature bones. FollowBones appends to three private
 * vectors in step, so one index gives the bone's name, its node and its warning flag. LateUpdate
 * walks that index and writes each node's local position and rotation from the armature's current
 * bone matrices. With no followed bones, no armature or no armature data, it leaves the nodes
 * alone.
 */
#include "shell/lua/FindBoneByIndex.h"

#include <cmath>

#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/skeletal/Armature.h"
#include "engine/ui/Canvas.h"

namespace Framework {

void FindBoneByIndex::FollowBones(const std::vector<std::string>& boneNames) {
    for (const std::string& bone : boneNames) {
        engine::Ref<engine::Transform> node = transform().Find(bone);
        if (!node) {
            engine::Ref<engine::SceneObject> child = scene().CreateObject(bone, engine::Ref<engine::SceneObject>(&gameObject()));
            node = engine::Ref<engine::Transform>(&child->transform());
        }
        // These three pushes belong together: LateUpdate indexes followers_ and reported_ by
        // positions in bones_.
        bones_.push_back(bone);
        followers_.push_back(node);
        reported_.push_back(false);
        transformList().push_back(node);
    }
}

void FindBoneByIndex::LateUpdate() {
    if (bones_.empty()) return;
    engine::Ref<engine::skeletal::Armature> arm = gameObject().GetComponent<engine::skeletal::Armature>();
    if (!arm || !arm->armatureData()) return;
    // As the renderer draws it: a skeleton unit is a canvas unit inside a canvas, and a
    // hundredth of a world unit elsewhere; skeleton y points down.
    const float unit = gameObject().GetComponentInParent<engine::Canvas>() ? 1.0f : 0.01f;
    const float fx = arm->flipX() ? -1.0f : 1.0f, fy = arm->flipY() ? -1.0f : 1.0f;
    const auto& matrices = arm->boneMatrices();
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        engine::Transform* node = followers_[i].Get();
        if (!node) continue;
        // Asked by name on each update, so a bone that turns up later is followed even after its
        // warning.
        const std::int32_t b = arm->BoneIndex(bones_[i]);
        if (b < 0 || static_cast<std::size_t>(b) >= matrices.size()) {
            if (!reported_[i])
                engine::Log::Warning("FindBoneByIndex on \"" + name() + "\": the armature \"" + arm->armatureName() +
                                     "\" has no bone \"" + bones_[i] + "\"");
            reported_[i] = true;
            continue;
        }
        const auto& m = matrices[static_cast<std::size_t>(b)];
        // With tx 50, ty 100, no canvas and no flips this gives x 0.5 and y -1; z keeps the node's
        // own value.
        const engine::Vector3 at{m.tx * unit * fx, -m.ty * unit * fy, node->localPosition().z};
        // The bone's x axis, turned into the object's y-up space.
        const float degrees = std::atan2(-m.b * fy, m.a * fx) * 180.0f / 3.14159265358979f;
        node->SetLocalPosition(at);
        node->SetLocalRotation(degrees);
    }
}

}  // namespace Framework
