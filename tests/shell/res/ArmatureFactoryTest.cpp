// The skeletal-data factory: synchronous and worker-thread loads and their name checks, bad
// skeleton files, texture atlases, the asset cache, Clear, path-based loading and the world
// clock driven through the Scheduler. Frames run on the engine player with the simulated
// clock; a worker is waited for by running frames, yielding between them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/World.h"
#include "shell/core/Scheduler.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/SkeletonDataAsyncParser.h"
#include "tests/support/TempDir.h"

namespace {

using engine::SkeletalDataAsset;
using engine::Time;
using Tovik::ArmatureFactory;
using SkeletonDataPtr = ArmatureFactory::SkeletonDataPtr;

// 10 frames per second: "fly" lasts one second and loops.
const char* kBird = R"({"name": "Bird", "frameRate": 10, "armature": [{"name": "Bird",
    "animation": [{"name": "fly", "duration": 10, "playTimes": 0}]}]})";
const char* kBirdAtlas = R"({"name": "Bird", "imagePath": "Bird_tex.png", "width": "64", "height": 32,
    "SubTexture": [{"name": "wing", "x": 0, "y": 0, "width": 16, "height": 8}]})";

std::shared_ptr<engine::Material> MaterialNamed(const std::string& name) {
    return std::make_shared<engine::Material>(name, std::string("Tovik/Sprites/Default"));
}

// A skeletal-data asset as a bundle hands it out: skeleton file and atlas entries loaded.
std::shared_ptr<SkeletalDataAsset> MakeData(const std::string& dataName, const std::string& skeleton, int atlases = 0) {
    auto data = std::make_shared<SkeletalDataAsset>("Assets/Anim/" + dataName + ".skel.json");
    data->dataName = dataName;
    data->skeletonPath = "Assets/Anim/" + dataName + "_ske.json";
    data->skeletonFile = std::make_shared<engine::TextAsset>(skeleton, data->skeletonPath);
    for (int i = 0; i < atlases; ++i) {
        SkeletalDataAsset::TextureAtlas a;
        a.atlasPath = "Assets/Anim/" + dataName + "_tex" + std::to_string(i) + ".json";
        a.atlasFile = std::make_shared<engine::TextAsset>(std::string(kBirdAtlas), a.atlasPath);
        a.texture = std::make_shared<engine::Texture2D>(4, 4, dataName + "_tex");
        a.material = MaterialNamed(dataName + "_Mat" + std::to_string(i));
        a.uiMaterial = MaterialNamed(dataName + "_UI_Mat" + std::to_string(i));
        data->textureAtlases.push_back(std::move(a));
    }
    return data;
}

class ArmatureFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::Scheduler>();
        factory.Clear();
        factory.Init(*starter);
        player.RunFrame();
    }
    void TearDown() override {
        // No parse may outlive its test: its callbacks point into the test.
        EXPECT_TRUE(RunUntil([this] { return factory.parsers().empty(); }));
        factory.Clear();
        scene.Clear();
        Time::Reset();
    }

    // Runs frames until done() holds; the worker gets the processor between frames.
    bool RunUntil(const std::function<bool()>& done, int bound = 1000000) {
        for (int i = 0; i < bound; ++i) {
            if (done()) return true;
            player.RunFrame();
            std::this_thread::yield();
        }
        return done();
    }

    // A line of that type containing text.
    bool Logged(engine::LogType type, const std::string& text) const {
        for (const auto& l : log.Lines())
            if (l.type == type && l.text.find(text) != std::string::npos) return true;
        return false;
    }

    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    ArmatureFactory& factory = ArmatureFactory::factory();
};

// What a callback saw when it ran.
struct Seen {
    std::string who;
    SkeletonDataPtr data;
    bool registered = false;
    bool atlasRegistered = false;
};

TEST_F(ArmatureFactoryTest, ConcurrentAsyncLoadsShareOneParseAndAnswerInRequestOrder) {
    auto data = MakeData("Bird", kBird, 1);
    auto sameName = MakeData("Bird", kBird, 1);  // another asset of the same data name
    std::vector<Seen> seen;
    auto record = [&](const std::string& who) {
        return ArmatureFactory::Callback([&, who](SkeletonDataPtr d) {
            seen.push_back({who, d, d && factory.GetSkeletonData("Bird") == d, factory.GetTextureAtlasData("Bird") != nullptr});
        });
    };
    factory.LoadDataAsync(data, record("first"));
    factory.LoadDataAsync(data, record("second"));
    factory.LoadDataAsync(sameName, record("third"));
    EXPECT_EQ(factory.parsers().size(), 1u) << "one parse however many loads ask";
    EXPECT_TRUE(seen.empty()) << "nothing is answered before the worker is done";

    ASSERT_TRUE(RunUntil([&] { return seen.size() == 3; }));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].who, "first");
    EXPECT_EQ(seen[1].who, "second");
    EXPECT_EQ(seen[2].who, "third");
    ASSERT_TRUE(seen[0].data);
    EXPECT_EQ(seen[0].data->name, "Bird");
    for (const auto& s : seen) {
        EXPECT_EQ(s.data, seen[0].data) << s.who << " got other data";
        EXPECT_TRUE(s.registered) << s.who << " was called before the factory registered the data";
        EXPECT_TRUE(s.atlasRegistered) << s.who;
    }
    EXPECT_TRUE(factory.parsers().empty());
    ASSERT_NE(factory.GetTextureAtlasData("Bird"), nullptr);
    EXPECT_EQ(factory.GetTextureAtlasData("Bird")->size(), 1u) << "the atlases of a name are registered once";
    EXPECT_EQ(factory.GetTextureAtlasData("Bird")->front()->material, sameName->textureAtlases[0].material)
        << "a later asset of the same name hands its materials to the registered atlas";
}

TEST_F(ArmatureFactoryTest, RegisteredNameAnswersAtOnceAndParsesNothing) {
    SkeletonDataPtr first = factory.LoadDataSync(MakeData("Bird", kBird));
    ASSERT_TRUE(first);
    // Same name, a file that would not even parse: it must not be looked at.
    auto other = MakeData("Bird", "not a skeleton");

    EXPECT_EQ(factory.LoadDataSync(other), first);

    SkeletonDataPtr got;
    bool called = false;
    factory.LoadDataAsync(other, ArmatureFactory::Callback([&](SkeletonDataPtr d) {
        called = true;
        got = d;
    }));
    EXPECT_TRUE(called) << "answered before LoadDataAsync returned";
    EXPECT_EQ(got, first);
    EXPECT_TRUE(factory.parsers().empty());
    EXPECT_FALSE(log.ContainsText("could not be parsed"));
}

TEST_F(ArmatureFactoryTest, SkeletonFileThatIsNeitherBinaryNorAJsonObject) {
    struct Case {
        const char* text;
        bool castError;  // else a decode error
    };
    const Case cases[] = {{"this is not json", false}, {"[1, 2, 3]", true}, {"\"Bird\"", true}, {"DBDT\x01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Synchronous: the error reaches the caller, nothing is registered.
        try {
            factory.LoadDataSync(MakeData("Bad", c.text));
            ADD_FAILURE() << "no error";
        } catch (const engine::InvalidCastError&) {
            EXPECT_TRUE(c.castError);
        } catch (const engine::DecodeError&) {
            EXPECT_FALSE(c.castError);
        }
        EXPECT_EQ(factory.GetSkeletonData("Bad"), nullptr);

        // Asynchronous: logged on the main thread naming the data; the parse is dropped, the
        // error callback runs instead of the skeleton callback.
        log.Clear();
        bool called = false;
        std::vector<std::string> errors;
        factory.LoadDataAsync(
            MakeData("Bad", c.text), ArmatureFactory::Callback([&](SkeletonDataPtr) { called = true; }), false, 0.01f, 1.0f,
            ArmatureFactory::ErrorCallback([&](const std::string& e) { errors.push_back(e); }));
        ASSERT_TRUE(RunUntil([&] { return factory.parsers().empty(); }));
        EXPECT_FALSE(called);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_FALSE(errors[0].empty());
        EXPECT_TRUE(Logged(engine::LogType::Error, "skeleton data \"Bad\" could not be parsed"));
        EXPECT_EQ(factory.GetSkeletonData("Bad"), nullptr);
    }

    // The failed name is free again: a good file of that name is parsed anew.
    SkeletonDataPtr good;
    factory.LoadDataAsync(MakeData("Bad", kBird), ArmatureFactory::Callback([&](SkeletonDataPtr d) { good = d; }));
    ASSERT_TRUE(RunUntil([&] { return good != nullptr; }));
    EXPECT_EQ(factory.GetSkeletonData("Bad"), good);
}

TEST_F(ArmatureFactoryTest, DataWithoutSkeletonFile) {
    auto data = MakeData("Empty", kBird, 1);
    data->skeletonFile.reset();
    EXPECT_EQ(factory.LoadDataSync(data), nullptr);
    bool called = false;
    factory.LoadDataAsync(data, ArmatureFactory::Callback([&](SkeletonDataPtr) { called = true; }));
    EXPECT_TRUE(factory.parsers().empty());
    player.RunFrames(3);
    EXPECT_FALSE(called);
    EXPECT_EQ(factory.GetTextureAtlasData("Empty"), nullptr);

    // A skeleton file given directly but absent answers with absent at once.
    bool answered = false;
    factory.LoadSkeletonDataAsync(nullptr, ArmatureFactory::Callback([&](SkeletonDataPtr d) { answered = d == nullptr; }), "X");
    EXPECT_TRUE(answered);
}

TEST_F(ArmatureFactoryTest, TextureAtlasesOfAnAsset) {
    auto data = MakeData("Bird", kBird, 2);
    ASSERT_TRUE(factory.LoadDataSync(data, false, 0.01f, 0.5f));
    const auto* atlases = factory.GetTextureAtlasData("Bird");
    ASSERT_NE(atlases, nullptr);
    ASSERT_EQ(atlases->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = *(*atlases)[i];
        EXPECT_EQ(a.width, 64u) << "read from the text \"64\"";
        EXPECT_EQ(a.height, 32u);
        EXPECT_FLOAT_EQ(a.scale, 0.5f);
        ASSERT_NE(a.GetSubTexture("wing"), nullptr);
        EXPECT_EQ(a.material, data->textureAtlases[i].material);
        EXPECT_EQ(a.uiMaterial, data->textureAtlases[i].uiMaterial);
        EXPECT_EQ(a.texture, data->textureAtlases[i].texture);
    }

    // A second asset of the name with one entry: the first atlas takes its materials, the
    // second keeps its own, nothing is parsed again.
    auto again = MakeData("Bird", kBird, 1);
    auto* firstAtlas = (*atlases)[0].get();
    factory.LoadDataSync(again);
    atlases = factory.GetTextureAtlasData("Bird");
    ASSERT_EQ(atlases->size(), 2u);
    EXPECT_EQ((*atlases)[0].get(), firstAtlas);
    EXPECT_EQ((*atlases)[0]->material, again->textureAtlases[0].material);
    EXPECT_EQ((*atlases)[1]->material, data->textureAtlases[1].material);

    // An atlas whose size is not a number is a clear error.
    auto bad = MakeData("Odd", kBird, 1);
    bad->textureAtlases[0].atlasFile = std::make_shared<engine::TextAsset>(std::string(R"({"width": "wide", "height": 1})"), "odd.json");
    EXPECT_THROW(factory.LoadDataSync(bad), engine::DecodeError);
}

// Skeleton and atlas files nested far deeper than any real one are refused as JSON while they
// are read (they used to overflow the stack of whoever walked or copied the parsed value).
TEST_F(ArmatureFactoryTest, DeeplyNestedSkeletonAndAtlasFilesAreDecodeErrors) {
    const std::string deep = "{\"name\": " + std::string(150000, '[') + std::string(150000, ']') + "}";
    EXPECT_THROW(factory.LoadDataSync(MakeData("DeepSkeleton", deep)), engine::DecodeError);

    auto data = MakeData("DeepAtlas", kBird, 1);
    data->textureAtlases[0].atlasFile = std::make_shared<engine::TextAsset>(deep, "deep_tex.json");
    EXPECT_THROW(factory.LoadDataSync(data), engine::DecodeError);
}

TEST_F(ArmatureFactoryTest, CacheOfSkeletalDataAssets) {
    auto a = MakeData("Bird", kBird);
    auto b = MakeData("Bird", kBird);
    auto c = MakeData("Fish", kBird);
    factory.AddCacheSkeletonAsset(a);
    factory.AddCacheSkeletonAsset(c);
    factory.AddCacheSkeletonAsset(b);
    EXPECT_EQ(factory.GetCacheSkeletonAsset("Bird"), b) << "the second asset of one data name replaces the first";
    EXPECT_EQ(factory.GetCacheSkeletonAsset("Fish"), c);
    EXPECT_EQ(factory.cacheSkeletonData().size(), 2u);
    EXPECT_EQ(factory.GetCacheSkeletonAsset(""), nullptr);
    EXPECT_EQ(factory.GetCacheSkeletonAsset("Cat"), nullptr);
}

TEST_F(ArmatureFactoryTest, ClearEmptiesRegistryAndCacheButLetsParsesFinish) {
    SkeletonDataPtr bird = factory.LoadDataSync(MakeData("Bird", kBird, 1));
    factory.AddCacheSkeletonAsset(MakeData("Bird", kBird));
    SkeletonDataPtr fish;
    factory.LoadDataAsync(MakeData("Fish", kBird), ArmatureFactory::Callback([&](SkeletonDataPtr d) { fish = d; }));

    factory.Clear(true);
    EXPECT_EQ(factory.GetSkeletonData("Bird"), nullptr);
    EXPECT_EQ(factory.GetTextureAtlasData("Bird"), nullptr);
    EXPECT_EQ(factory.GetCacheSkeletonAsset("Bird"), nullptr);
    EXPECT_TRUE(bird->armatures.empty()) << "disposed";
    EXPECT_EQ(factory.parsers().size(), 1u) << "the parse in progress goes on";

    ASSERT_TRUE(RunUntil([&] { return fish != nullptr; }));
    EXPECT_EQ(factory.GetSkeletonData("Fish"), fish);

    // Without disposing, the data stays usable for whoever holds it.
    factory.Clear(false);
    EXPECT_EQ(factory.GetSkeletonData("Fish"), nullptr);
    EXPECT_FALSE(fish->armatures.empty());
}

TEST_F(ArmatureFactoryTest, WorldClockAdvancesArmaturesOncePerFrameThroughTheScheduler) {
    factory.Init(*starter);  // a second Init schedules nothing twice
    ASSERT_NE(ArmatureFactory::worldInstance(), nullptr);
    EXPECT_FALSE(engine::skeletal::World::yDown);
    EXPECT_EQ(factory.soundEventManager(), starter->GetComponent<engine::skeletal::EventDispatcher>());
    ASSERT_TRUE(factory.soundEventManager());

    ASSERT_TRUE(factory.LoadDataSync(MakeData("Bird", kBird)));
    auto obj = scene.CreateObject("bird");
    auto bird = factory.BuildArmatureComponent("Bird", "Bird", *obj);
    ASSERT_TRUE(bird);
    ASSERT_TRUE(bird->Play("fly"));
    player.RunFrame();  // the armature joins the clock when it awakes
    const float clockStart = ArmatureFactory::worldInstance()->clock().time();
    const float armStart = bird->currentTime();

    player.RunFrames(12);
    EXPECT_NEAR(ArmatureFactory::worldInstance()->clock().time() - clockStart, 12.0f / 30.0f, 1e-4f);
    EXPECT_NEAR(bird->currentTime() - armStart, 12.0f / 30.0f, 1e-4f);

    // The frame time is the scaled one.
    Time::SetTimeScale(0.5f);
    player.RunFrames(6);
    EXPECT_NEAR(ArmatureFactory::worldInstance()->clock().time() - clockStart, 12.0f / 30.0f + 3.0f / 30.0f, 1e-4f);
    Time::SetTimeScale(1.0f);
}

TEST_F(ArmatureFactoryTest, InitLetsObjectTemplatesBuildArmatures) {
    // A template listing an armature instantiates with a real one once the factory runs.
    EXPECT_TRUE(engine::TemplateComponents::IsRegistered(engine::ObjectTemplate::kArmatureType));
    {
        ArmatureFactory other;
        other.Init(*starter);
        EXPECT_TRUE(engine::TemplateComponents::IsRegistered(engine::ObjectTemplate::kArmatureType));
    }
    // A factory that goes away takes its registration along instead of leaving it dangling.
    EXPECT_FALSE(engine::TemplateComponents::IsRegistered(engine::ObjectTemplate::kArmatureType));
    factory.Init(*starter);
    EXPECT_TRUE(engine::TemplateComponents::IsRegistered(engine::ObjectTemplate::kArmatureType));
}

TEST_F(ArmatureFactoryTest, InitNeedsTheScheduler) {
    engine::Scene bare;
    auto obj = bare.CreateObject("NoScheduler");
    auto keep = Framework::Scheduler::instance;
    Framework::Scheduler::instance.Reset();
    EXPECT_THROW(factory.Init(*obj), engine::InvalidOperationError);
    Framework::Scheduler::instance = keep;
}

// ---- built-in resources by path ----

TEST_F(ArmatureFactoryTest, PathBasedLoadingFromBuiltInResources) {
    testsupport::TempDir dir("skel");
    const auto oldPersistent = engine::AppFolders::persistentDataPath();
    const auto oldStreaming = engine::AppFolders::streamingAssetsPath();
    const auto oldData = engine::AppFolders::dataPath();
    engine::AppFolders::Set(dir.str() + "/persistent", dir.str() + "/streaming", dir.str());
    testsupport::WriteFile(dir.path() / "Resources/Anim/Bird_ske.json", kBird);
    testsupport::WriteFile(dir.path() / "Resources/Anim/Bird_tex.json", kBirdAtlas);
    engine::Texture2D image(2, 2);
    const engine::Bytes png = image.EncodeToPNG();
    testsupport::WriteFile(dir.path() / "Resources/Anim/Bird_tex.png", std::string(png.begin(), png.end()));
    testsupport::WriteFile(dir.path() / "Resources/Anim/Bird_tex_Mat.mat", R"({"shader": "Tovik/Sprites/Default"})");
    testsupport::WriteFile(dir.path() / "Resources/Anim/Bird_tex_UI_Mat.mat", R"({"shader": "Tovik/UI/Default"})");

    SkeletonDataPtr skeleton = factory.LoadSkeletonData("Assets/Resources/Anim/Bird_ske.json", "Bird", 0.5f);
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(factory.GetSkeletonData("Bird"), skeleton);
    EXPECT_FLOAT_EQ(skeleton->scale, 0.5f);

    auto atlas = factory.LoadTextureAtlasData(std::string("Assets/Resources/Anim/Bird_tex.json"));
    ASSERT_TRUE(atlas);
    ASSERT_NE(factory.GetTextureAtlasData("Bird"), nullptr) << "the name is cut from the file name at \"_tex\"";
    EXPECT_EQ(factory.GetTextureAtlasData("Bird")->front(), atlas);
    ASSERT_TRUE(atlas->texture) << "the image next to the atlas file";
    EXPECT_EQ(atlas->texture->width(), 2);
    ASSERT_TRUE(atlas->material);
    EXPECT_EQ(atlas->material->shaderName(), "Tovik/Sprites/Default");
    ASSERT_TRUE(atlas->uiMaterial);
    EXPECT_EQ(atlas->uiMaterial->shaderName(), "Tovik/UI/Default");

    EXPECT_EQ(factory.LoadSkeletonData("Assets/Resources/Anim/Missing_ske.json"), nullptr);
    EXPECT_TRUE(Logged(engine::LogType::Warning, "Missing_ske"));
    engine::AppFolders::Set(oldPersistent, oldStreaming, oldData);
}

}  // namespace
