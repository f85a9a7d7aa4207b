// Opening and loading over frames, unloading bundles with and without their objects, freeing
// unused assets, and references between assets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/BytesAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/WorkerJobs.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Follows assets over frames: opened and loaded in the background, shared between bundles, and
// destroyed or freed again. Background requests need two steps, first the workers returning and
// then FrameSystems::RunAll to complete them, and the tests run these apart with SpinUntil to see
// what happens in between. AssetRegistry is the state they share; it keeps loaded objects after
// callers let go, until a bundle is unloaded with its objects or unused ones are freed. Weak
// pointers are used where a test must watch an object without keeping it alive.
template <class F>
bool SpinUntil(F done) {
    for (int i = 0; i < 5'000'000 && !done(); ++i) std::this_thread::yield();
    return done();
}

// An image with no pixels set, encoded as a real PNG so that it passes the decoder; the size is
// what tests recognise it by.
Bytes Png(int w, int h) { return Texture2D(w, h).EncodeToPNG(); }

class BundleLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Objects may be registered before a test starts, such as built-in ones, so counts are
        // compared with this value and not with zero.
        baseline_ = AssetRegistry::Count();
    }
    void TearDown() override {
        // Closing the bundles first makes late loads complete without an object. The workers are
        // then awaited and one frame delivers their results, so no completion is left over for the
        // next test.
        AssetBundle::UnloadAllAssetBundles(true);
        SpinUntil([] { return WorkerJobs::AllWorkReturned(); });
        FrameSystems::RunAll();
        AssetRegistry::FreeUnused();
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string WriteUi(const std::string& name = "ui.ab") {
        // The order counts, since tests pick loaded assets by position: 0 is the text, 2 the
        // texture and 3 the material.
        BundleWriter w;
        w.Add("Assets/UI/a.txt", ToBytes("alpha"));
        w.Add("Assets/UI/b.bytes", Bytes{1, 2, 3});
        w.Add("Assets/UI/atlas.png", Png(4, 4));
        // Refers to the texture of the same bundle, so loading the material brings in a second
        // asset.
        w.Add("Assets/UI/panel.mat", ToBytes(R"({"shader": "UI/Default", "textures": {"_MainTex": "Assets/UI/atlas.png"}})"));
        w.Write(Path(name));
        return Path(name);
    }

    // Waits for the workers without running a frame, checks that nothing completed, then runs
    // one frame tick.
    template <class Request>
    void FinishThroughOneTick(const Request& request) {
        // The background part is finished here while no frame has run, so a request that is done
        // at the next line must have completed outside the tick.
        ASSERT_TRUE(SpinUntil([] { return WorkerJobs::AllWorkReturned(); }));
        EXPECT_FALSE(request->IsDone()) << "completed without a frame tick";
        FrameSystems::RunAll();
        EXPECT_TRUE(request->IsDone());
    }

    testsupport::TempDir temp_{"bundleload"};
    std::string dir_ = temp_.str();
    std::size_t baseline_ = 0;
};

TEST_F(BundleLoadTest, AsyncOpenCompletesOnlyThroughTheFrameTick) {
    auto request = AssetBundle::LoadFromFileAsync(WriteUi());
    // Nothing has ticked yet, so the progress is 0 however far the worker has come.
    EXPECT_EQ(request->Progress(), 0.0f);
    FinishThroughOneTick(request);
    EXPECT_EQ(request->Progress(), 1.0f);
    ASSERT_TRUE(request->assetBundle());
    EXPECT_EQ(request->assetBundle()->name(), "ui.ab");
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    EXPECT_TRUE(request->assetBundle()->LoadAsset<TextAsset>("Assets/UI/a.txt"));
}

TEST_F(BundleLoadTest, AsyncOpenOfABadFileCompletesAbsentWithTheWarning) {
    // A folder exists as a path but can't be read as a bundle, which is another failure than the
    // missing file beside it.
    fs::create_directories(Path("folder.ab"));
    for (const std::string& p : {Path("missing.ab"), Path("folder.ab")}) {
        LogCapture log;
        auto request = AssetBundle::LoadFromFileAsync(p);
        // A failed open still completes; callers learn of it from the null bundle and the warning,
        // not from a request that stays open.
        FinishThroughOneTick(request);
        EXPECT_EQ(request->assetBundle(), nullptr);
        EXPECT_TRUE(log.ContainsText(p));
    }
}

TEST_F(BundleLoadTest, TwoAsyncOpensOfOneFileOpenItOnce) {
    std::string p = WriteUi();
    auto first = AssetBundle::LoadFromFileAsync(p);
    // Requested before the first has completed, so at this moment no open bundle exists to compare
    // with. The clash has to be noticed later, and the earlier request is the one that gets the
    // bundle.
    auto second = AssetBundle::LoadFromFileAsync(p);
    LogCapture log;
    ASSERT_TRUE(SpinUntil([] { return WorkerJobs::AllWorkReturned(); }));
    FrameSystems::RunAll();
    ASSERT_TRUE(first->IsDone() && second->IsDone());
    EXPECT_TRUE(first->assetBundle());
    EXPECT_EQ(second->assetBundle(), nullptr);
    EXPECT_TRUE(log.ContainsText("already open"));
}

TEST_F(BundleLoadTest, AsyncLoadsCompleteThroughTheTickAndShareTheCachedObject) {
    auto bundle = AssetBundle::LoadFromFile(WriteUi());
    ASSERT_TRUE(bundle);
    auto one = bundle->LoadAssetAsync("Assets/UI/a.txt");
    FinishThroughOneTick(one);
    auto text = std::dynamic_pointer_cast<TextAsset>(one->asset());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "alpha");

    // Already loaded, or not in the bundle: still completed by the tick, never at once.
    auto again = bundle->LoadAssetAsync("Assets/UI/a.txt");
    auto missing = bundle->LoadAssetAsync("Assets/UI/none.txt");
    // Both answers are known at once, yet callers may rely on a request being unfinished when it
    // is returned to them.
    EXPECT_FALSE(again->IsDone());
    EXPECT_FALSE(missing->IsDone());
    FrameSystems::RunAll();
    EXPECT_EQ(again->asset(), text);
    ASSERT_TRUE(missing->IsDone());
    EXPECT_EQ(missing->asset(), nullptr);

    auto all = bundle->LoadAllAssetsAsync();
    FinishThroughOneTick(all);
    ASSERT_EQ(all->allAssets().size(), 4u);
    // The text loaded earlier is reused, so a background load of everything makes no second copy.
    // A later direct load of the texture likewise returns the object from this list.
    EXPECT_EQ(all->allAssets()[0], text);
    EXPECT_TRUE(std::dynamic_pointer_cast<Material>(all->allAssets()[3]));
    EXPECT_EQ(bundle->LoadAsset("Assets/UI/atlas.png"), all->allAssets()[2]);
}

TEST_F(BundleLoadTest, AsyncLoadFromABundleUnloadedMeanwhileCompletesAbsent) {
    auto bundle = AssetBundle::LoadFromFile(WriteUi());
    auto request = bundle->LoadAssetAsync("Assets/UI/atlas.png");
    // Unloads while the request is still waiting for its frame. Whatever the worker has read by
    // then must be dropped, as there is no bundle left to own it.
    bundle->Unload(true);
    ASSERT_TRUE(SpinUntil([] { return WorkerJobs::AllWorkReturned(); }));
    FrameSystems::RunAll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->asset(), nullptr);
    // Back at the starting count, so no texture was registered for the dead bundle.
    EXPECT_EQ(AssetRegistry::Count(), baseline_);
}

TEST_F(BundleLoadTest, UnloadWithObjectsDestroysEverythingTakenFromTheBundle) {
    auto bundle = AssetBundle::LoadFromFile(WriteUi());
    auto text = bundle->LoadAsset("Assets/UI/a.txt");
    auto material = bundle->LoadAsset<Material>("Assets/UI/panel.mat");
    ASSERT_TRUE(text && material);
    // Not loaded by this test directly; it came in through the material, and it must be destroyed
    // along with the assets that were asked for.
    auto texture = material->mainTexture();
    ASSERT_TRUE(texture);

    bundle->Unload(true);
    EXPECT_FALSE(bundle->IsAlive());
    // The pointer isn't null but the bundle behind it is destroyed, and IsLive answers for both
    // conditions.
    EXPECT_FALSE(Asset::IsLive(bundle));
    EXPECT_FALSE(text->IsAlive());
    EXPECT_FALSE(material->IsAlive());
    EXPECT_FALSE(texture->IsAlive());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_EQ(AssetRegistry::Count(), baseline_);

    LogCapture log;
    // Using an unloaded bundle is answered with null and a log line instead of an exception.
    EXPECT_EQ(bundle->LoadAsset("Assets/UI/a.txt"), nullptr);
    EXPECT_TRUE(log.ContainsText("unloaded"));
    bundle->Unload(true);  // again: nothing
}

TEST_F(BundleLoadTest, UnloadWithoutObjectsKeepsThemUntilUnused) {
    auto bundle = AssetBundle::LoadFromFile(WriteUi());
    auto kept = bundle->LoadAsset("Assets/UI/a.txt");
    std::weak_ptr<Asset> dropped = bundle->LoadAsset("Assets/UI/b.bytes");
    bundle->Unload(false);
    EXPECT_FALSE(bundle->IsAlive());
    EXPECT_TRUE(kept->IsAlive());
    // No strong pointer of the test is left, so the object lives on because the engine still holds
    // it. Closing the bundle doesn't free it by itself.
    ASSERT_FALSE(dropped.expired());

    auto op = Resources::UnloadUnusedAssets();
    // The work is put off to the tick, so assets let go between the call and the frame could still
    // be counted as unused.
    EXPECT_FALSE(op->IsDone());
    FrameSystems::RunAll();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(kept->IsAlive());
    EXPECT_TRUE(dropped.expired());
}

TEST_F(BundleLoadTest, UnloadUnusedFreesExactlyWhatNothingReferences) {
    auto bundle = AssetBundle::LoadFromFile(WriteUi());
    auto held = bundle->LoadAsset("Assets/UI/a.txt");
    std::weak_ptr<Asset> unheld = bundle->LoadAsset("Assets/UI/b.bytes");
    // The material is held; the texture it uses is held only through it.
    auto material = bundle->LoadAsset<Material>("Assets/UI/panel.mat");
    std::weak_ptr<Texture2D> texture = material->mainTexture();
    // The four are the text, the bytes, the material and the texture that the material loaded.
    EXPECT_EQ(AssetRegistry::CountOwnedBy(bundle->ownerId()), 4u);

    auto op = Resources::UnloadUnusedAssets();
    FrameSystems::RunAll();
    ASSERT_TRUE(op->IsDone());
    EXPECT_TRUE(held->IsAlive());
    EXPECT_TRUE(unheld.expired());
    EXPECT_TRUE(material->IsAlive());
    EXPECT_FALSE(texture.expired());
    // The bytes are gone, 4 - 1 = 3. The texture counts as used because the material holds it.
    EXPECT_EQ(AssetRegistry::CountOwnedBy(bundle->ownerId()), 3u);

    // Dropping the material frees it and then the texture, in one operation.
    material.reset();
    auto op2 = Resources::UnloadUnusedAssets();
    FrameSystems::RunAll();
    ASSERT_TRUE(op2->IsDone());
    EXPECT_TRUE(texture.expired());
    EXPECT_EQ(AssetRegistry::CountOwnedBy(bundle->ownerId()), 1u);

    // A freed asset loads again from its still open bundle, as a new object.
    auto reloaded = bundle->LoadAsset<BytesAsset>("Assets/UI/b.bytes");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->bytes(), (Bytes{1, 2, 3}));
}

TEST_F(BundleLoadTest, ReferencesResolveThroughTheOpenBundles) {
    // A shader bundle, a texture bundle and a bundle of a material and a template using them.
    BundleWriter shaders;
    // The comment in front of the declaration checks that the name is found past it. Materials
    // refer to this name and not to the asset's path.
    shaders.Add("Assets/Shaders/Glow.shader", ToBytes("// glow\nShader \"Tovik/UI/Glow\" {\n}\n"));
    shaders.Write(Path("shaders.ab"));
    BundleWriter textures;
    textures.Add("Assets/Tex/bg.png", Png(8, 2));
    textures.Write(Path("textures.ab"));
    BundleWriter ui;
    // _Mask names a texture that is in none of the bundles, to show that one missing reference
    // doesn't spoil the whole material.
    ui.Add("Assets/UI/glow.mat", ToBytes(R"({"shader": "Tovik/UI/Glow", "colors": {"_Color": [1, 0.5, 0]},
                                            "textures": {"_MainTex": "Assets/Tex/bg.png", "_Mask": "Assets/Tex/none.png"}})"));
    ui.Add("Assets/UI/Dialog.prefab", ToBytes(R"({"root": {"name": "Dialog", "components": [
        {"type": "Image", "texture": {"asset": "Assets/Tex/bg.png"}, "material": {"asset": "Assets/UI/glow.mat"}}]}})"));
    ui.Write(Path("ui.ab"));

    auto shaderBundle = AssetBundle::LoadFromFile(Path("shaders.ab"));
    // Kept in a variable for the comparison below: the material must find this very object by its
    // declared name.
    auto shader = shaderBundle->LoadAsset<Shader>("Assets/Shaders/Glow.shader");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "Tovik/UI/Glow");
    // The returned pointer is dropped at once, yet the material finds its texture in this bundle
    // later, so a bundle stays open without being held by its caller.
    ASSERT_TRUE(AssetBundle::LoadFromFile(Path("textures.ab")));
    auto uiBundle = AssetBundle::LoadFromFile(Path("ui.ab"));

    LogCapture log;
    auto material = uiBundle->LoadAsset<Material>("Assets/UI/glow.mat");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->shader(), shader);
    EXPECT_EQ(material->GetColor("_Color"), (Color{1.0f, 0.5f, 0.0f, 1.0f}));
    ASSERT_TRUE(material->mainTexture());
    EXPECT_EQ(material->mainTexture()->width(), 8);
    // The slot is empty but its path is kept, and the log names what was not found.
    EXPECT_EQ(material->GetTexture("_Mask"), nullptr);
    EXPECT_EQ(material->TexturePaths().at("_Mask"), "Assets/Tex/none.png");
    EXPECT_TRUE(log.ContainsText("Assets/Tex/none.png"));

    auto tpl = uiBundle->LoadAsset<ObjectTemplate>("Assets/UI/Dialog.prefab");
    ASSERT_TRUE(tpl);
    // The template and the material refer to the same texture path and must share one object, not
    // load it twice.
    EXPECT_EQ(tpl->GetReference("Assets/Tex/bg.png"), material->mainTexture());
    EXPECT_EQ(tpl->GetReference("Assets/UI/glow.mat"), material);
}

TEST_F(BundleLoadTest, SkeletalManifestLoadsItsFilesAsTextAndTextures) {
    BundleWriter w;
    w.Add("Assets/Anim/Hero.skel.json", ToBytes(R"({"dataName": "Hero", "skeleton": "Assets/Anim/Hero_ske.bytes",
        "atlases": [{"atlas": "Assets/Anim/Hero_tex.json", "texture": "Assets/Anim/Hero_tex.png",
                     "uiMaterial": "Assets/Anim/Hero_UI.mat"}]})"));
    Bytes binary = ToBytes("DBDT");
    // A zero byte at the end makes sure that the skeleton is passed on as raw bytes and not cut
    // like a C string.
    binary.push_back(0);
    w.Add("Assets/Anim/Hero_ske.bytes", binary);
    w.Add("Assets/Anim/Hero_tex.json", ToBytes(R"({"name": "Hero", "imagePath": "Hero_tex.png"})"));
    w.Add("Assets/Anim/Hero_tex.png", Png(16, 16));
    w.Add("Assets/Anim/Hero_UI.mat", ToBytes(R"({"shader": "Tovik/UI/Default", "textures": {"_MainTex": "Assets/Anim/Hero_tex.png"}})"));
    w.Write(Path("anim.ab"));
    auto bundle = AssetBundle::LoadFromFile(Path("anim.ab"));
    auto data = bundle->LoadAsset<SkeletalDataAsset>("Assets/Anim/Hero.skel.json");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->dataName, "Hero");
    ASSERT_TRUE(data->skeletonFile);
    EXPECT_EQ(data->skeletonFile->bytes(), binary);
    ASSERT_EQ(data->textureAtlases.size(), 1u);
    // A reference into the asset's own list, so data has to be kept for as long as atlas is used,
    // including after the unload below.
    const auto& atlas = data->textureAtlases[0];
    ASSERT_TRUE(atlas.atlasFile);
    EXPECT_NE(atlas.atlasFile->text().find("imagePath"), std::string::npos);
    ASSERT_TRUE(atlas.texture);
    EXPECT_EQ(atlas.texture->width(), 16);
    // The manifest gives no "material", which leaves it null, while the separate "uiMaterial" is
    // filled.
    EXPECT_EQ(atlas.material, nullptr);
    ASSERT_TRUE(atlas.uiMaterial);
    // The texture is reached by two routes, from the manifest and from the material, and both must
    // end at one object.
    EXPECT_EQ(atlas.uiMaterial->mainTexture(), atlas.texture);

    // Unloading the bundle destroys the data asset with everything it was made of.
    bundle->Unload(true);
    EXPECT_FALSE(data->IsAlive());
    // The destroyed asset lets go of its parts, so this pointer is empty and not merely aimed at a
    // dead texture.
    EXPECT_FALSE(atlas.texture);
}

TEST_F(BundleLoadTest, AManifestWhoseSkeletonIsMissingLoadsWithoutOne) {
    BundleWriter w;
    // The manifest is well formed and passes the parser; it is the file it names that can't be
    // found. Without a dataName the name comes from the path, here "Ghost".
    w.Add("Assets/Anim/Ghost.skel.json", ToBytes(R"({"skeleton": "Assets/Anim/none.json"})"));
    w.Write(Path("ghost.ab"));
    auto bundle = AssetBundle::LoadFromFile(Path("ghost.ab"));
    LogCapture log;
    auto data = bundle->LoadAsset<SkeletalDataAsset>("Assets/Anim/Ghost.skel.json");
    // The asset is returned without its skeleton, so users of skeletonFile must check it for null.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->dataName, "Ghost");
    EXPECT_EQ(data->skeletonFile, nullptr);
    EXPECT_TRUE(log.ContainsText("Assets/Anim/none.json"));
}

TEST_F(BundleLoadTest, ATemplateReferringToItselfDoesNotLoopOrLeak) {
    BundleWriter w;
    w.Add("Assets/Loop.prefab", ToBytes(R"({"root": {"name": "L", "components": [{"type": "Nest", "of": {"asset": "Assets/Loop.prefab"}}]}})"));
    w.Write(Path("loop.ab"));
    auto bundle = AssetBundle::LoadFromFile(Path("loop.ab"));
    LogCapture log;
    // The strong pointer from the load ends with this statement, which leaves the engine and any
    // cycle as the possible holders.
    std::weak_ptr<ObjectTemplate> tpl = bundle->LoadAsset<ObjectTemplate>("Assets/Loop.prefab");
    ASSERT_FALSE(tpl.expired());
    // The reference to itself stays null. If the template held a strong pointer to itself, its
    // count could not reach zero.
    EXPECT_EQ(tpl.lock()->GetReference("Assets/Loop.prefab"), nullptr);
    EXPECT_TRUE(log.ContainsText("refers to itself"));
    Resources::UnloadUnusedAssets();
    FrameSystems::RunAll();
    // Freed in one tick, which shows that no hidden reference kept it alive.
    EXPECT_TRUE(tpl.expired());
}

}  // namespace
}  // namespace engine
