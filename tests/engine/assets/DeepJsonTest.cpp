// Asset decoders refuse JSON nested deeper than engine::kMaxJsonDepth with their usual error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace {

// About 150 KB of nesting, as a hostile or broken file would hold.
std::string Deep() { return std::string(150000, '[') + std::string(150000, ']'); }

TEST(DeepJson, AssetDecodersRefuseItAsDecodeErrors) {
    const std::string deep = Deep();
    struct Case {
        const char* what;
        std::function<void()> decode;
    };
    const Case cases[] = {
        {"template, whole document", [&] { engine::ObjectTemplate::Parse(deep, "Assets/t.prefab"); }},
        {"template setting", [&] {
             engine::ObjectTemplate::Parse(R"({"root": {"name": "a", "components": [{"type": "Image", "x": )" + deep + "}]}}",
                                           "Assets/t.prefab");
         }},
        {"material", [&] { engine::Material::Parse(R"({"shader": "s", "floats": )" + deep + "}", "Assets/m.mat"); }},
        {"skeletal manifest", [&] {
             engine::SkeletalDataAsset::ParseManifest(R"({"skeleton": "a", "atlases": )" + deep + "}", "Assets/a.skel.json");
         }},
        {"shader description", [&] { engine::Shader::DeclaredName(R"({"name": "s", "x": )" + deep + "}"); }},
    };
    for (const Case& c : cases) EXPECT_THROW(c.decode(), engine::DecodeError) << c.what;
}

// A template just inside the bounds still loads: 128 scene-object levels, each two levels of
// JSON, are well below the JSON nesting bound.
TEST(DeepJson, TemplateAtItsHierarchyLimitStillParses) {
    static_assert(2 * 128 + 8 < engine::kMaxJsonDepth);
    std::string node = R"({"name": "n127"})";
    for (int i = 126; i >= 0; --i) node = R"({"name": "n)" + std::to_string(i) + R"(", "children": [)" + node + "]}";
    EXPECT_NO_THROW(engine::ObjectTemplate::Parse(R"({"version": 1, "root": )" + node + "}", "Assets/deep.prefab"));
}

}  // namespace
