// The asset loader's preload of skeletal data: templates with and without armatures, a
// skeletal-data asset itself, and data without skeleton file, in both load types.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "shell/res/ArmatureFactory.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using Tovik::ArmatureFactory;

// Loads prefabs and skeletal-data assets from one bundle and checks that their requesters are
// answered, with the skeleton already registered where there is one. The chain has three steps: an
// armature component names a .skel.json asset, which in turn names the skeleton JSON to parse. The
// tests share the one ArmatureFactory and the handle cache, so both are emptied between loads.
const char* kSkeleton = R"({"name": "Hero", "armature": [{"name": "Hero", "animation": [{"name": "idle", "duration": 4}]}]})";
const char* kArmature = R"({"type": "Armature", "data": {"asset": "Assets/Anim/Hero.skel.json"}})";

class LoaderAssetTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        ArmatureFactory::factory().Clear();
        // Two children use the same skeletal data, one of them inactive.
        const std::string dialog = std::string(R"({"version": 1, "root": {"name": "Dialog", "children": [
            {"name": "a", "components": [)") + kArmature + R"(]},
            {"name": "b", "active": false, "components": [)" + kArmature + R"(]}]}})";
        // The NoSkel entry names a skeleton that is not in the bundle.
        WriteBundle("anim.ab", {
                                   {"Assets/Anim/Hero.skel.json", R"({"dataName": "Hero", "skeleton": "Assets/Anim/Hero_ske.json"})"},
                                   {"Assets/Anim/Hero_ske.json", kSkeleton},
                                   {"Assets/Anim/NoSkel.skel.json", R"({"dataName": "NoSkel", "skeleton": "Assets/Anim/gone_ske.json"})"},
                                   {"Assets/UI/Dialog.prefab", dialog},
                                   {"Assets/UI/Plain.prefab", R"({"version": 1, "root": {"name": "Plain"}})"},
                               });
    }
    void TearDown() override {
        ArmatureFactory& f = ArmatureFactory::factory();
        // Parsers still at work are given frames to finish before the factory is cleared.
        FramesYieldingUntil([&] { return f.parsers().empty(); });
        f.Clear();
        ResFixture::TearDown();
    }
    // Back to nothing loaded, nothing registered.
    void Forget() {
        // Without this the next round would find the handle cached and "Hero" registered by the
        // round before, and would prove nothing.
        TovikResource::ClearAll();
        ArmatureFactory::factory().Clear();
    }
};

TEST_F(LoaderAssetTest, SkeletalDataIsRegisteredBeforeTheRequestersHear) {
    ArmatureFactory& factory = ArmatureFactory::factory();
    for (ResLoadType type : {Sync, Async}) {
        SCOPED_TRACE(type == Sync ? "sync" : "async");
        Requester r;
        bool registeredWhenCalled = false;
        // Looks at the factory inside the callback, since a check made after the wait could also
        // pass when registration came late.
        r.onDone = [&](const Ptr&) { registeredWhenCalled = factory.GetSkeletonData("Hero") != nullptr; };
        manager()->Load("Assets/UI/Dialog.prefab", Local, r.cb(), type);
        if (type == Sync) {
            EXPECT_TRUE(r.called()) << "within the request";
        }
        ASSERT_TRUE(FramesYieldingUntil([&] { return r.called(); }));
        EXPECT_EQ(r.error(), "");
        EXPECT_TRUE(r.got[0]->GetAsset<engine::ObjectTemplate>());
        EXPECT_TRUE(registeredWhenCalled);
        Forget();
    }
}

TEST_F(LoaderAssetTest, AssetsWithoutSkeletonToParseStillComplete) {
    for (ResLoadType type : {Sync, Async}) {
        // In order: a template with no armature, data whose skeleton is missing, and data with a
        // skeleton but loaded directly instead of through a template. A missing skeleton is not a
        // load error.
        for (const char* path : {"Assets/UI/Plain.prefab", "Assets/Anim/NoSkel.skel.json", "Assets/Anim/Hero.skel.json"}) {
            SCOPED_TRACE(std::string(path) + (type == Sync ? " sync" : " async"));
            Requester r;
            manager()->Load(path, Local, r.cb(), type);
            ASSERT_TRUE(FramesYieldingUntil([&] { return r.called(); }));
            EXPECT_EQ(r.error(), "");
            EXPECT_TRUE(r.got[0]->GetAsset());
            Forget();
        }
    }
    EXPECT_TRUE(ArmatureFactory::factory().parsers().empty());
}

}  // namespace
}  // namespace restest
