#pragma once
// A stored scene-object hierarchy (".prefab" in a bundle), kept as a parsed JSON document:
//
//   {"version": 1,
//    "root": {"name": "Dialog", "active": true, "layer": 5, "tag": "Untagged",
//             "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
//                      "sizeDelta": [400, 300], "anchoredPosition": [0, 0]},
//             "components": [{"type": "Image", "enabled": true,
//                             "texture": {"asset": "Assets/UI/dialog_bg.png"}}],
//             "children": [ ...nodes of the same form... ]}}
//
// A node has a "name" and optionally "active", "layer", "tag", either "rect" (a UI object with
// a rect transform) or "transform" ({"position": [x, y, z], "scale": [x, y, z], "rotation": z}),
// "components" and "children". A component has a "type" (the name its factory is registered
// under), optionally "enabled", and any other keys as its settings. A setting of the form
// {"asset": "<asset path>"} refers to another asset; the bundle resolves those references
// when it loads the template. An "Armature" component names its skeletal data in "data".
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Json.h"
#include "engine/scene/Ref.h"

namespace engine {

class SceneObject;
class SkeletalDataAsset;

class ObjectTemplate : public Asset, public std::enable_shared_from_this<ObjectTemplate> {
public:
    struct Rect {
        std::array<float, 2> anchorMin{0.5f, 0.5f};
        std::array<float, 2> anchorMax{0.5f, 0.5f};
        std::array<float, 2> pivot{0.5f, 0.5f};
        std::array<float, 2> sizeDelta{100.0f, 100.0f};
        std::array<float, 2> anchoredPosition{0.0f, 0.0f};
    };
    struct Placement {
        std::array<float, 3> position{0.0f, 0.0f, 0.0f};
        std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
        float rotation = 0.0f;  // degrees about z
    };
    struct Component {
        std::string type;
        bool enabled = true;
        Json settings = Json::object();  // every key but "type" and "enabled"
    };
    struct Node {
        std::string name;
        bool active = true;
        int layer = 0;
        std::string tag = "Untagged";
        bool isRect = false;  // "rect" given: a UI object
        Rect rect;
        Placement placement;  // "transform", or the scale and rotation of a rect node
        std::vector<Component> components;
        std::vector<Node> children;
    };

    static constexpr int kVersion = 1;
    static constexpr const char* kArmatureType = "Armature";

    // Parses and validates a template document. Throws engine::DecodeError naming the node
    // and the key that is wrong ("root/children[1]/components[0]: ...").
    static std::shared_ptr<ObjectTemplate> Parse(std::string_view json, std::string name);

    // The asset path of a reference setting ({"asset": path}), or empty.
    static std::string ReferencePath(const Json& setting);

    const Node& root() const { return root_; }
    // Every asset path the template refers to, in document order, each once.
    const std::vector<std::string>& ReferencedAssetPaths() const { return referencedPaths_; }

    // The asset a reference resolved to; nullptr when it was not found (or not yet resolved).
    std::shared_ptr<Asset> GetReference(const std::string& path) const;
    void SetReference(const std::string& path, std::shared_ptr<Asset> asset);

    // The skeletal data of every armature component, inactive parts included, in hierarchy
    // order (a node, its components, then its children), each asset once; unresolved
    // references are skipped.
    std::vector<std::shared_ptr<SkeletalDataAsset>> GetSkeletalDataAssets() const;

    // Creates the hierarchy as the last child of parent (absent: a root of the active scene)
    // and returns its root. Every object is built and every component configured before any
    // of them awakes: the root is activated last, as the template says. A component type
    // without a registered factory (TemplateComponents) is attached as a plain component of
    // its kind when engine::ComponentKinds knows it by that name ("ButtonTrigger" or
    // "Framework.ButtonTrigger"; settings are then ignored with a warning), and is skipped
    // with a warning otherwise; an error
    // raised by a factory is logged and the other components are still made. Throws
    // engine::InvalidOperationError for a destroyed template or when there is no scene.
    Ref<SceneObject> Instantiate(const Ref<SceneObject>& parent = {}) const;

    // Copies of an object that a template built: its part of the template, as the template
    // describes it (changes made to the object since are not copied), made as Instantiate
    // makes one, as the last child of parent. An object refers to its template weakly; a
    // CopySource holds the template, so that copies can still be made after whoever loaded it
    // let it go. Empty (and the copy absent) for an object made in code, or when its template
    // has been freed or destroyed.
    struct CopySource {
        std::shared_ptr<const ObjectTemplate> tpl;
        const Node* node = nullptr;
        explicit operator bool() const { return tpl && node && tpl->IsAlive(); }
    };
    static CopySource CopySourceOf(const SceneObject& original);
    static Ref<SceneObject> InstantiateCopy(const CopySource& source, const Ref<SceneObject>& parent);
    static Ref<SceneObject> InstantiateCopy(const SceneObject& original, const Ref<SceneObject>& parent) {
        return InstantiateCopy(CopySourceOf(original), parent);
    }

    const char* TypeName() const override { return "ObjectTemplate"; }

protected:
    void OnDestroy() override;

private:
    explicit ObjectTemplate(std::string name) : Asset(std::move(name)) {}
    void Build(const Node& node, SceneObject& object) const;

    Node root_;
    std::vector<std::string> referencedPaths_;
    std::vector<std::pair<std::string, std::shared_ptr<Asset>>> references_;
};

}  // namespace engine
