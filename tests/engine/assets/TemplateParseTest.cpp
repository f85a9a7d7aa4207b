// The stored form of object templates: what parses, what is refused, and what it refers to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/core/Errors.h"

namespace engine {
namespace {

// Parses template documents and checks the node tree, the asset paths it refers to and the
// messages given for malformed input. This document serves the two tests of accepted input: it
// mixes "rect" and "transform" nodes, leaves out keys to expose defaults, and repeats asset paths
// at different depths to exercise the removal of duplicates. Parsing stores paths only; assets are
// attached afterwards with SetReference.
const char* kDialog = R"({
  "version": 1,
  "root": {
    "name": "Dialog", "layer": 5, "tag": "Popup",
    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0], "sizeDelta": [-20, -40],
             "anchoredPosition": [3, 4], "scale": [2, 2, 1], "rotation": 90},
    "components": [{"type": "Image", "enabled": false, "texture": {"asset": "Assets/UI/bg.png"}, "color": [1, 1, 1, 1]}],
    "children": [
      {"name": "Hero", "active": false, "transform": {"position": [1, 2, 3]},
       "components": [{"type": "Armature", "data": {"asset": "Assets/Anim/Hero.skel.json"}, "animation": "idle"}],
       "children": [{"name": "Shadow", "components": [{"type": "Armature", "data": {"asset": "Assets/Anim/Hero.skel.json"}}]}]},
      {"name": "Btn_Confirm", "rect": {},
       "components": [{"type": "Button", "sprites": [{"asset": "Assets/UI/btn.png"}, {"asset": "Assets/UI/bg.png"}]},
                      {"type": "Armature", "data": {"asset": "Assets/Anim/Star.skel.json"}}]}
    ]
  }
})";

TEST(TemplateParseTest, ReadsNodesTransformsAndComponents) {
    auto tpl = ObjectTemplate::Parse(kDialog, "Assets/UI/Dialog.prefab");
    const auto& root = tpl->root();
    EXPECT_EQ(root.name, "Dialog");
    EXPECT_TRUE(root.active);
    EXPECT_EQ(root.layer, 5);
    EXPECT_EQ(root.tag, "Popup");
    EXPECT_TRUE(root.isRect);
    EXPECT_EQ(root.rect.anchorMax, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(root.rect.sizeDelta, (std::array<float, 2>{-20, -40}));
    // Scale and rotation written inside "rect" end up in placement, the member that also holds the
    // values of a "transform" node. The rect member keeps the anchors, pivot and size.
    EXPECT_EQ(root.placement.scale, (std::array<float, 3>{2, 2, 1}));
    EXPECT_EQ(root.placement.rotation, 90.0f);
    ASSERT_EQ(root.components.size(), 1u);
    EXPECT_EQ(root.components[0].type, "Image");
    EXPECT_FALSE(root.components[0].enabled);
    EXPECT_EQ(root.components[0].settings.size(), 2u);  // texture and color; type and enabled are not settings
    // Fatal on purpose, since children[0] and children[1] are read below.
    ASSERT_EQ(root.children.size(), 2u);
    const auto& hero = root.children[0];
    EXPECT_FALSE(hero.active);
    EXPECT_FALSE(hero.isRect);
    EXPECT_EQ(hero.placement.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(hero.tag, "Untagged");
    // Btn_Confirm has an empty "rect" object: the presence of the key decides the kind of node,
    // not its contents.
    EXPECT_TRUE(root.children[1].isRect);
    EXPECT_EQ(root.children[1].rect.sizeDelta, (std::array<float, 2>{100, 100}));  // defaults

    // Every referenced path once, in document order.
    EXPECT_EQ(tpl->ReferencedAssetPaths(),
              (std::vector<std::string>{"Assets/UI/bg.png", "Assets/Anim/Hero.skel.json", "Assets/UI/btn.png", "Assets/Anim/Star.skel.json"}));
}

TEST(TemplateParseTest, SkeletalDataOfArmaturesInHierarchyOrderEachOnce) {
    auto tpl = ObjectTemplate::Parse(kDialog, "Assets/UI/Dialog.prefab");
    EXPECT_TRUE(tpl->GetSkeletalDataAssets().empty());  // nothing resolved yet
    auto hero = std::make_shared<SkeletalDataAsset>("Assets/Anim/Hero.skel.json");
    auto star = std::make_shared<SkeletalDataAsset>("Assets/Anim/Star.skel.json");
    // Star is attached before Hero, the reverse of their order in the tree, so the result below
    // can only match if the list follows the hierarchy and not the order of these calls.
    tpl->SetReference("Assets/Anim/Star.skel.json", star);
    tpl->SetReference("Assets/Anim/Hero.skel.json", hero);
    // A reference that resolved to something else is not skeletal data.
    tpl->SetReference("Assets/UI/bg.png", std::make_shared<SkeletalDataAsset>("not really"));
    auto list = tpl->GetSkeletalDataAssets();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], hero);  // the inactive Hero node comes first and its child shares the asset
    EXPECT_EQ(list[1], star);
    // A null asset replaces the earlier one. Hero and its child Shadow both use this path, so both
    // drop out and Star alone remains.
    tpl->SetReference("Assets/Anim/Hero.skel.json", nullptr);
    EXPECT_EQ(tpl->GetSkeletalDataAssets(), std::vector<std::shared_ptr<SkeletalDataAsset>>{star});
}

TEST(TemplateParseTest, BadDocumentsAreRefusedNamingTheNodeAndKey) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // Each message is a fragment, chosen to pin down the key or the node at fault. Layer 32 is one
    // past the highest accepted value, 31. In the nested case the number 7 is the first child of
    // "c", which is the second child of the root, so the indices from zero give
    // root/children[1]/children[0].
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[]", "not a JSON object"},
        {R"({})", "\"root\" is missing"},
        {R"({"version": 2, "root": {"name": "a"}})", "unsupported \"version\" 2"},
        {R"({"root": {"name": "a"}, "extra": 1})", "unknown key \"extra\""},
        {R"({"root": 5})", "root: a node must be an object"},
        {R"({"root": {}})", "root: \"name\" must be a text"},
        {R"({"root": {"name": "a", "active": "yes"}})", "\"active\" must be true or false"},
        {R"({"root": {"name": "a", "layer": 32}})", "\"layer\" must be an integer from 0 to 31"},
        {R"({"root": {"name": "a", "layer": 1.5}})", "\"layer\" must be an integer"},
        {R"({"root": {"name": "a", "tag": 1}})", "\"tag\" must be a text"},
        {R"({"root": {"name": "a", "rect": {}, "transform": {}}})", "not both"},
        {R"({"root": {"name": "a", "rect": {"pivot": [1]}}})", "\"rect.pivot\" must be a list of 2 numbers"},
        {R"({"root": {"name": "a", "rect": {"size": [1, 1]}}})", "unknown key \"rect.size\""},
        {R"({"root": {"name": "a", "transform": {"position": [1, 2, "3"]}}})", "\"transform.position\" must be a list of 3 numbers"},
        {R"({"root": {"name": "a", "transform": {"rotation": "90"}}})", "\"transform.rotation\" must be a number"},
        {R"({"root": {"name": "a", "components": {}}})", "\"components\" must be a list"},
        {R"({"root": {"name": "a", "components": [{"enabled": true}]}})", "root/components[0]: \"type\" must be a non-empty text"},
        {R"({"root": {"name": "a", "components": [{"type": "X", "enabled": 1}]}})", "\"enabled\" must be true or false"},
        {R"({"root": {"name": "a", "components": [{"type": "Armature", "data": "Hero"}]}})", "an Armature's \"data\""},
        {R"({"root": {"name": "a", "children": [{"name": "b"}, {"name": "c", "children": [7]}]}})",
         "root/children[1]/children[0]: a node must be an object"},
        {R"({"root": {"name": "a", "colour": 1}})", "root: unknown key \"colour\""},
    };
    for (const auto& c : cases) {
        // The message has to be examined, which EXPECT_THROW does not allow. An exception that is
        // not a DecodeError passes this handler and fails the test.
        try {
            ObjectTemplate::Parse(c.doc, "Assets/Bad.prefab");
            // Reached only when Parse returns normally. The failure is not fatal, so the remaining
            // documents are still tried.
            ADD_FAILURE() << "accepted " << c.doc;
        } catch (const DecodeError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("Assets/Bad.prefab"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << c.doc << " -> " << what;
        }
    }
}

TEST(TemplateParseTest, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
    std::string doc = R"({"root": )";
    // Each pass opens an object and a list, so 2000 passes give about 4000 levels of JSON and,
    // with the leaf, 2001 nested nodes.
    const int depth = 2000;
    for (int i = 0; i < depth; ++i) doc += R"({"name": "n", "children": [)";
    doc += R"({"name": "leaf"})";
    // Closes the list and then the object for each level, keeping the document well formed, so
    // that depth is the only ground for refusing it.
    for (int i = 0; i < depth; ++i) doc += "]}";
    doc += "}";
    EXPECT_THROW(ObjectTemplate::Parse(doc, "Assets/Deep.prefab"), DecodeError);
}

}  // namespace
}  // namespace engine
