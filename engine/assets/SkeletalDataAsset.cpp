/*
 * Turns a skeletal data manifest into an asset that names its skeleton and atlas files, lists
 * those paths, and drops the loaded files on destruction. Parsing fills in only names and paths;
 * the shared pointers stay empty until a loader sets them. The manifest is checked as it is read,
 * and the first problem ends the parse with an error that names the asset and the key.
 */
#include "engine/assets/SkeletalDataAsset.h"

#include <utility>

#include "engine/assets/Material.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace engine {

namespace {

// "Assets/Anim/Hero.skel.json" gives "Hero": the folder is cut off, then 10 of the remaining 14
// characters. A file called just ".skel.json" keeps its name, since the strict size comparison
// prevents an empty result.
std::string DefaultDataName(const std::string& assetPath) {
    auto slash = assetPath.find_last_of('/');
    std::string file = slash == std::string::npos ? assetPath : assetPath.substr(slash + 1);
    constexpr std::string_view tail = ".skel.json";
    if (file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0)
        file.resize(file.size() - tail.size());
    return file;
}

}  // namespace

std::shared_ptr<SkeletalDataAsset> SkeletalDataAsset::ParseManifest(std::string_view json, const std::string& assetPath) {
    // This always throws, so the code after each check can rely on the condition it tested.
    auto fail = [&](const std::string& what) -> void { throw DecodeError("skeletal data " + assetPath + ": " + what); };
    Json doc = ParseJson(json);
    if (doc.is_discarded()) fail("not valid JSON");
    if (!doc.is_object()) fail("the manifest is not a JSON object");
    auto data = std::make_shared<SkeletalDataAsset>(assetPath);
    data->dataName = DefaultDataName(assetPath);
    if (doc.contains("dataName")) {
        // The default name applies only when the key is absent; an empty or non-text value is an
        // error.
        if (!doc["dataName"].is_string() || doc["dataName"].get<std::string>().empty()) fail("\"dataName\" must be a non-empty text");
        data->dataName = doc["dataName"].get<std::string>();
    }
    if (!doc.contains("skeleton") || !doc["skeleton"].is_string() || doc["skeleton"].get<std::string>().empty())
        fail("\"skeleton\" must name the skeleton file's asset path");
    data->skeletonPath = doc["skeleton"].get<std::string>();
    // A manifest without this key is accepted and gives an asset with no atlases.
    if (doc.contains("atlases")) {
        const Json& list = doc["atlases"];
        if (!list.is_array()) fail("\"atlases\" must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& e = list[i];
            std::string where = "atlases[" + std::to_string(i) + "]";
            if (!e.is_object()) fail(where + " is not an object");
            // Absence is allowed for an optional key and gives an empty path, but a key that is
            // present must hold non-empty text even if optional. Errors carry the entry's index,
            // as in atlases[1]: "texture" is missing.
            auto text = [&](const char* key, bool required) -> std::string {
                if (!e.contains(key)) {
                    if (required) fail(where + ": \"" + key + "\" is missing");
                    return {};
                }
                if (!e[key].is_string() || e[key].get<std::string>().empty()) fail(where + ": \"" + key + "\" must be a non-empty text");
                return e[key].get<std::string>();
            };
            TextureAtlas atlas;
            atlas.atlasPath = text("atlas", true);
            atlas.texturePath = text("texture", true);
            atlas.materialPath = text("material", false);
            atlas.uiMaterialPath = text("uiMaterial", false);
            data->textureAtlases.push_back(std::move(atlas));
        }
    }
    return data;
}

// Paths come out in a fixed order: the skeleton, then for each atlas its description, image and
// materials. Unnamed ones are left out, and duplicates are kept, so a material shared by two
// atlases is listed twice.
std::vector<std::string> SkeletalDataAsset::ReferencedAssetPaths() const {
    std::vector<std::string> out;
    if (!skeletonPath.empty()) out.push_back(skeletonPath);
    for (const auto& a : textureAtlases) {
        for (const std::string* p : {&a.atlasPath, &a.texturePath, &a.materialPath, &a.uiMaterialPath})
            if (!p->empty()) out.push_back(*p);
    }
    return out;
}

// Only this asset's hold on the files is released; other owners keep theirs. The names and paths
// remain readable.
void SkeletalDataAsset::OnDestroy() {
    skeletonFile.reset();
    for (auto& a : textureAtlases) {
        a.atlasFile.reset();
        a.texture.reset();
        a.material.reset();
        a.uiMaterial.reset();
    }
}

}  // namespace engine
