// The shader lookup over a real shader bundle (written to a temporary folder and opened by the
// engine), and the factory's materials that depend on it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/skeletal/TextureAtlasData.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/TovikResource.h"
#include "shell/res/TovikShaderUtils.h"

namespace {

using Framework::TovikResource;
using Framework::TovikShaderUtils;

// Checks how shaders are found by name and which of them the armature factory puts into its
// materials. The fixture writes a bundle of shaders into a folder of its own, opens it and wraps
// it in a resource handle, which a test passes to TovikShaderUtils::SetResource. Find answers from
// the engine's shaders first and then from the names collected from that bundle, and throws when
// neither has the name. The lookup is static and outlives a test, so it is cleared both before and
// after each one.
engine::Bytes ShaderFile(const std::string& name) {
    std::string text = "Shader \"" + name + "\" { SubShader { Pass { } } }";
    return engine::Bytes(text.begin(), text.end());
}

class ShaderUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id separates test processes running side by side, and the counter separates
        // the tests within one process, so no two share a folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("qb-shader-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        TovikShaderUtils::Clear();
    }
    void TearDown() override {
        // The lookup is emptied before the bundles are unloaded, so it doesn't go on holding
        // shaders whose bundle is gone.
        TovikShaderUtils::Clear();
        for (auto& b : bundles_)
            if (b->IsAlive()) b->Unload(true);
        // With an error code the removal can't throw, so a folder that can't be deleted doesn't
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A bundle of the given shader names (and one material, which the lookup skips), opened
    // and held by a resource handle as the bundle loader leaves it.
    std::shared_ptr<TovikResource> ShaderBundle(const std::string& file, const std::vector<std::string>& names) {
        engine::BundleWriter w;
        // The entries are named by index (s0.shader, s1.shader), apart from the declared shader
        // name. Two entries can therefore declare the same name without colliding in the bundle,
        // which the duplicate test relies on.
        for (std::size_t i = 0; i < names.size(); ++i) w.Add("Assets/Shaders/s" + std::to_string(i) + ".shader", ShaderFile(names[i]));
        std::string mat = R"({"shader": "UI/Default"})";
        w.Add("Assets/Shaders/plain.mat", engine::Bytes(mat.begin(), mat.end()));
        const std::string path = (dir_ / file).string();
        w.Write(path);
        auto bundle = engine::AssetBundle::LoadFromFile(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(bundle);
        bundles_.push_back(bundle);
        auto handle = std::make_shared<TovikResource>(file, Framework::ResStorageType::Local,
                                                      Framework::ResLoadType::Synchronize, false);
        handle->SetAsset(bundle);
        return handle;
    }

    std::filesystem::path dir_;
    std::vector<std::shared_ptr<engine::AssetBundle>> bundles_;
};

TEST_F(ShaderUtilsTest, EngineShadersFirstBundleShadersOnlyAfterSetResource) {
    // Before SetResource: the engine's own names only.
    auto builtIn = TovikShaderUtils::Find("UI/Default");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn, engine::Shader::Find("UI/Default"));
    EXPECT_THROW(TovikShaderUtils::Find("Tovik/UI/Default"), engine::KeyNotFoundError);

    // "UI/Default" in the bundle too: the engine's one still wins.
    auto handle = ShaderBundle("shaders.ab", {"Tovik/UI/Default", "Tovik/Sprites/Default", "UI/Default"});
    TovikShaderUtils::SetResource(handle);
    EXPECT_EQ(handle->referenceCount(), 1) << "the lookup holds one reference";
    // The three are the two "Tovik/" shaders and the bundle's own "UI/Default"; the material isn't
    // counted. That "UI/Default" is in the map, yet Find below still returns the engine's.
    EXPECT_EQ(TovikShaderUtils::bundleShaderCount(), 3u) << "shaders only, by their declared names";
    auto ui = TovikShaderUtils::Find("Tovik/UI/Default");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->name(), "Tovik/UI/Default");
    EXPECT_EQ(TovikShaderUtils::Find("UI/Default"), builtIn);
    EXPECT_THROW(TovikShaderUtils::Find("Tovik/Missing"), engine::KeyNotFoundError);

    // Clear gives the reference back; only engine shaders are found again.
    TovikShaderUtils::Clear();
    EXPECT_EQ(handle->referenceCount(), 0);
    EXPECT_EQ(TovikShaderUtils::resourceShader(), nullptr);
    EXPECT_THROW(TovikShaderUtils::Find("Tovik/UI/Default"), engine::KeyNotFoundError);
    EXPECT_TRUE(TovikShaderUtils::Find("UI/Default"));
    TovikShaderUtils::Clear();  // twice is harmless
    EXPECT_EQ(handle->referenceCount(), 0);
}

TEST_F(ShaderUtilsTest, SetResourceErrorsAndReplacement) {
    // The files s0.shader and s1.shader both declare "Tovik/A". The lookup is keyed by declared
    // name, so the bundle is refused.
    auto dup = ShaderBundle("dup.ab", {"Tovik/A", "Tovik/A"});
    EXPECT_THROW(TovikShaderUtils::SetResource(dup), engine::ArgumentError);

    EXPECT_THROW(TovikShaderUtils::SetResource(nullptr), engine::ArgumentError);
    // A finished handle whose asset is a texture: having an asset is not enough, it has to be a
    // bundle.
    auto notBundle = std::make_shared<TovikResource>("x.png", Framework::ResStorageType::Local,
                                                     Framework::ResLoadType::Synchronize, false);
    notBundle->SetAsset(std::make_shared<engine::Texture2D>(1, 1));
    EXPECT_THROW(TovikShaderUtils::SetResource(notBundle), engine::ArgumentError);
    EXPECT_EQ(notBundle->referenceCount(), 0) << "a refused handle is not retained";

    // A second handle replaces the map, but the first keeps its reference: a material made
    // from one of its shaders is still in use, and a garbage pass must not free its bundle.
    TovikShaderUtils::Clear();
    auto first = ShaderBundle("first.ab", {"Tovik/First"});
    auto second = ShaderBundle("second.ab", {"Tovik/Second"});
    TovikShaderUtils::SetResource(first);
    auto inUse = TovikShaderUtils::Find("Tovik/First");
    TovikShaderUtils::SetResource(second);
    EXPECT_EQ(first->referenceCount(), 1) << "the first handle is not released";
    EXPECT_EQ(second->referenceCount(), 1);
    // bundles_ holds dup, first and second in the order they were opened, so with three entries
    // size() - 2 is index 1, the first handle's bundle.
    EXPECT_TRUE(bundles_[bundles_.size() - 2]->IsAlive());
    EXPECT_EQ(inUse->name(), "Tovik/First");
    EXPECT_THROW(TovikShaderUtils::Find("Tovik/First"), engine::KeyNotFoundError);
    EXPECT_TRUE(TovikShaderUtils::Find("Tovik/Second"));
    TovikShaderUtils::SetResource(second);  // every call retains its handle once
    EXPECT_EQ(second->referenceCount(), 2);
    // The counts for second run 1, 2, 1: one for each SetResource call, less one for Clear. The
    // reference on first stays at 1 throughout, because Clear knows only the current handle.
    TovikShaderUtils::Clear();  // releases the current handle only
    EXPECT_EQ(second->referenceCount(), 1);
    EXPECT_EQ(first->referenceCount(), 1);
}

TEST_F(ShaderUtilsTest, FactoryMaterialsUseTheDefaultShaders) {
    auto& factory = Tovik::ArmatureFactory::factory();
    auto texture = std::make_shared<engine::Texture2D>(2, 2, "Bird_tex");
    EXPECT_THROW(factory.GenerateMaterial("m", texture), engine::KeyNotFoundError) << "no shader bundle yet";

    TovikShaderUtils::SetResource(ShaderBundle("shaders.ab", {"Tovik/Sprites/Default", "Tovik/UI/Default",
                                                              "Tovik/Sprites/DefaultETC", "Tovik/UI/DefaultETC"}));
    struct Case {
        bool forUI;
        const char* shader;
    };
    // The forUI flag alone selects the shader; name and texture are passed through unchanged in
    // both cases.
    for (const Case c : {Case{false, "Tovik/Sprites/Default"}, Case{true, "Tovik/UI/Default"}}) {
        auto m = factory.GenerateMaterial("Bird_Mat", texture, c.forUI);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->name(), "Bird_Mat");
        ASSERT_TRUE(m->shader());
        EXPECT_EQ(m->shader()->name(), c.shader);
        EXPECT_EQ(m->mainTexture(), texture);
    }

    // Blend modes other than normal: one material per mode and canvas, made once.
    engine::skeletal::TextureAtlasData atlas;
    atlas.material = factory.GenerateMaterial("Bird_Mat", texture, false);
    auto alpha = std::make_shared<engine::Texture2D>(2, 2, "Bird_alpha");
    // Set on the sprite material only, so that the check on the "add" material shows the alpha
    // texture was taken over from its source.
    atlas.material->SetTexture("_AlphaTex", alpha);
    atlas.uiMaterial = factory.GenerateMaterial("Bird_UI_Mat", texture, true);
    // "normal" needs no material of its own: the atlas's existing ones are returned as they are,
    // chosen by the canvas flag.
    EXPECT_EQ(factory.GetBlendModeMaterial(atlas, "normal"), atlas.material);
    EXPECT_EQ(factory.GetBlendModeMaterial(atlas, "normal", true), atlas.uiMaterial);
    auto add = factory.GetBlendModeMaterial(atlas, "add");
    ASSERT_TRUE(add);
    // The atlas material uses "Tovik/Sprites/Default", but the blended one is built on the
    // "DefaultETC" variant and takes both textures from the atlas material.
    EXPECT_EQ(add->shader()->name(), "Tovik/Sprites/DefaultETC");
    EXPECT_EQ(add->mainTexture(), texture);
    EXPECT_EQ(add->GetTexture("_AlphaTex"), alpha);
    EXPECT_EQ(factory.GetBlendModeMaterial(atlas, "add"), add) << "reused";
    auto addUI = factory.GetBlendModeMaterial(atlas, "add", true);
    EXPECT_NE(addUI, add);
    EXPECT_EQ(addUI->shader()->name(), "Tovik/UI/DefaultETC");
    // The cache key is the mode name, with "UI_" in front for the canvas variant. Without the
    // prefix the second request would get the sprite material back.
    EXPECT_EQ(atlas.materialCache.count("add"), 1u);
    EXPECT_EQ(atlas.materialCache.count("UI_add"), 1u);
}

}  // namespace
