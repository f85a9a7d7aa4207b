#pragma once
// Skeletal-animation data as the content ships it: one skeleton file (JSON, or binary
// beginning with "DBDT") and its texture atlases, each an atlas description (JSON), the atlas
// image and optionally a material for 2D rendering and one for the UI canvas.
//
// In a bundle it is stored as a manifest ending in ".skel.json" that names the other files by
// their asset paths (they are entries of a bundle themselves):
//   {"dataName": "Hero",
//    "skeleton": "Assets/Anim/Hero/Hero_ske.json",
//    "atlases": [{"atlas": "Assets/Anim/Hero/Hero_tex.json", "texture": "Assets/Anim/Hero/Hero_tex.png",
//                 "material": "Assets/Anim/Hero/Hero_Mat.mat", "uiMaterial": "Assets/Anim/Hero/Hero_UI_Mat.mat"}]}
// "dataName" defaults to the manifest's file name without ".skel.json"; "material" and
// "uiMaterial" are optional. Loading the manifest loads the files it names; the skeleton
// file and the atlas files are read as text assets whatever their extension.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Material;
class TextAsset;
class Texture2D;

class SkeletalDataAsset : public Asset {
public:
    struct TextureAtlas {
        std::string atlasPath;
        std::string texturePath;
        std::string materialPath;    // empty when the manifest names none
        std::string uiMaterialPath;  // empty when the manifest names none
        std::shared_ptr<TextAsset> atlasFile;
        std::shared_ptr<Texture2D> texture;
        std::shared_ptr<Material> material;
        std::shared_ptr<Material> uiMaterial;
    };

    SkeletalDataAsset() = default;
    explicit SkeletalDataAsset(std::string name) : Asset(std::move(name)) {}

    // The name the skeleton and its atlases are registered under.
    std::string dataName;
    std::string skeletonPath;
    std::shared_ptr<TextAsset> skeletonFile;  // nullptr when the skeleton file is missing
    std::vector<TextureAtlas> textureAtlases;

    const char* TypeName() const override { return "SkeletalDataAsset"; }

    // Parses a manifest into a data asset whose files are named but not yet loaded. Throws
    // engine::DecodeError naming what is wrong.
    static std::shared_ptr<SkeletalDataAsset> ParseManifest(std::string_view json, const std::string& assetPath);

    // Every asset path the manifest names, skeleton first.
    std::vector<std::string> ReferencedAssetPaths() const;

protected:
    void OnDestroy() override;
};

}  // namespace engine
