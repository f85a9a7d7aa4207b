#pragma once
// TransformNode2Lua for the nodes of a skeletal animation: besides the nodes a template
// names by path, it can follow bones of the armature on its object. With
// {"type": "FindBoneByIndex", "bones": ["head", "wing"]} it makes a child node per bone, named
// after it, appended to TransformList in that order, and keeps each at its bone's place and
// turn in the armature's current pose after every frame (late), so that what scripts attach to
// such a node moves with the bone. A bone the armature does not have is reported once, and its
// node stays where it is.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/lua/TransformNode2Lua.h"

namespace Framework {

class FindBoneByIndex : public TransformNode2Lua {
public:
    // Makes (or finds) the follower nodes of these bones and appends them to TransformList.
    void FollowBones(const std::vector<std::string>& boneNames);
    const std::vector<std::string>& followedBones() const { return bones_; }

    void LateUpdate() override;

protected:
    const char* TypeName() const override { return "FindBoneByIndex"; }

private:
    std::vector<std::string> bones_;
    std::vector<engine::Ref<engine::Transform>> followers_;
    std::vector<bool> reported_;
};

}  // namespace Framework
