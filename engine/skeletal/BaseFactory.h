#pragma once
// The registry of parsed skeletal data by name: skeleton data (one per name) and texture
// atlases (a list per name, in the order they were added), and the building of armature
// components from it. Main thread only; parsing itself (ObjectDataParser, BinaryDataParser,
// SkeletonFile) is pure and may run anywhere.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/skeletal/SkeletonData.h"
#include "engine/skeletal/TextureAtlasData.h"

namespace engine {
class SceneObject;
}

namespace engine::skeletal {

class Armature;

class BaseFactory {
public:
    virtual ~BaseFactory() = default;

    // Registers data under name (empty: the data's own name). A name already registered keeps
    // its data: the call returns false and logs a warning, unless it is the same data.
    bool AddSkeletonData(std::shared_ptr<SkeletonData> data, const std::string& name = {});
    std::shared_ptr<SkeletonData> GetSkeletonData(const std::string& name) const;
    void RemoveSkeletonData(const std::string& name, bool disposeData = true);

    // Appends atlas to the list of name (empty: the atlas's own name).
    void AddTextureAtlasData(std::shared_ptr<TextureAtlasData> atlas, const std::string& name = {});
    // The atlases of name, or nullptr when there are none.
    const std::vector<std::shared_ptr<TextureAtlasData>>* GetTextureAtlasData(const std::string& name) const;
    void RemoveTextureAtlasData(const std::string& name, bool disposeData = true);

    // Removes everything, disposing of the data when asked.
    virtual void Clear(bool disposeData = true);

    std::vector<std::string> skeletonNames() const;

    // Adds an armature component to object for the armature of the skeleton data registered
    // under dataName (empty armature name: its first armature), drawing with the texture
    // atlases registered under dataName. Returns an absent handle, logging a warning, when the
    // data or the armature is not registered.
    Ref<Armature> BuildArmatureComponent(const std::string& armatureName, const std::string& dataName, SceneObject& object);

private:
    std::map<std::string, std::shared_ptr<SkeletonData>> skeletons_;
    std::map<std::string, std::vector<std::shared_ptr<TextureAtlasData>>> atlases_;
};

}  // namespace engine::skeletal
