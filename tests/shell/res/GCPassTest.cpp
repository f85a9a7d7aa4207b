// The garbage pass over the handle cache, its report, and the scripts' entry to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "shell/res/GCManager.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

// Checks which cached handles a garbage pass frees, what the report then lists, and in what order
// the manager's GC call does its work, all against real bundles. Tests load or fetch handles,
// change their counts with Retain and Release, run a pass, then look at the handle list, the index
// by url and the open bundles. SetUp makes a.ab depend on dep.ab, so loading Assets/a.txt yields a
// chain of handles: the asset, a.ab and dep.ab. The cache is static, so a test that retains a
// handle releases it before its last pass.
class GCPassTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        WriteBundle("dep.ab", {{"Assets/d.txt", "d"}});
        WriteBundle("a.ab", {{"Assets/a.txt", "a"}});
        Depend("a.ab", {"dep.ab"});
    }
    // Gives null, after recording a failure, when the callback did not run within Load. A caller
    // may drop the result: the handle stays in the cache, unretained, until a pass frees it.
    Ptr LoadSync(const std::string& url, bool dontDispose = false) {
        Requester r;
        manager()->Load(url, Local, r.cb(), Sync, dontDispose);
        EXPECT_TRUE(r.called());
        EXPECT_EQ(r.error(), "");
        return r.called() ? r.got[0] : nullptr;
    }
};

TEST_F(GCPassTest, OnePassFreesAWholeChainWhateverOrderItWasCreatedIn) {
    for (bool dependencyFirst : {false, true}) {
        SCOPED_TRACE(dependencyFirst ? "dependency handle older than the asset's" : "created by one request");
        if (dependencyFirst) LoadSync("dep.ab");
        Ptr asset = LoadSync("Assets/a.txt");
        auto text = asset->GetAsset<engine::TextAsset>();
        ASSERT_EQ(TovikResource::listResource().size(), 3u);
        asset.reset();
        TovikResource::GC(true);
        EXPECT_TRUE(TovikResource::listResource().empty());
        EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
        EXPECT_FALSE(text->IsAlive());
    }
}

TEST_F(GCPassTest, RetainedHandleSurvivesUntilReleased) {
    Ptr asset = LoadSync("Assets/a.txt");
    asset->Retain();
    for (int i = 0; i < 3; ++i) {
        TovikResource::GC(false);
        ASSERT_EQ(TovikResource::listResource().size(), 3u);
    }
    EXPECT_TRUE(IsOpen("a.ab") && IsOpen("dep.ab"));
    // asset still points to the handle during the next pass, which frees it all the same: the
    // count decides, not the pointer.
    asset->Release();
    TovikResource::GC(false);
    EXPECT_TRUE(TovikResource::listResource().empty());
    EXPECT_EQ(TovikResource::Find("Assets/a.txt"), nullptr);
}

// The index by url stays exact through passes that free scattered handles out of long
// probe runs: every survivor is found as itself, every freed address is gone, and a new
// handle for a freed address is a new one.
TEST_F(GCPassTest, TheCacheFindsEverySurvivorAfterPassesFreeAScatteredPart) {
    constexpr int kHandles = 5000;
    std::vector<Ptr> kept(kHandles);
    auto url = [](int i) { return "Assets/many/" + std::to_string(i) + ".txt"; };
    for (int i = 0; i < kHandles; ++i) {
        Ptr h = TovikResource::Get(url(i), Local, Sync, false);
        h->Retain();
        kept[i] = h;
    }
    for (int round : {3, 7, 2}) {
        // The term + round drops out of the remainder and 7919 is a multiple of none of 3, 7 and
        // 2, so a round frees the multiples of its number. Index 0 goes in the first round; 1, 5
        // and 11 survive all three. Released entries become null, which is also what Find must
        // return for them below.
        for (int i = 0; i < kHandles; ++i)
            if (kept[i] && (i * 7919 + round) % round == 0) {
                kept[i]->Release();
                kept[i].reset();
            }
        TovikResource::GC(false);
        for (int i = 0; i < kHandles; ++i) {
            Ptr found = TovikResource::Find(url(i));
            ASSERT_EQ(found, kept[i]) << url(i) << " after the pass of round " << round;
        }
    }
    Ptr again = TovikResource::Get(url(0), Local, Sync, false);
    EXPECT_EQ(TovikResource::Find(url(0)), again);
    for (auto& h : kept)
        if (h) h->Release();
    kept.clear();
    again.reset();
    TovikResource::GC(false);
    EXPECT_TRUE(TovikResource::listResource().empty());
    EXPECT_EQ(TovikResource::Find(url(1)), nullptr);
}

TEST_F(GCPassTest, ReportListsSurvivingLocalBundlesWithTheirHolders) {
    Ptr asset = LoadSync("Assets/a.txt", true);
    asset->Retain();
    Ptr plain = LoadSync("dep.ab");  // already there: answered from the labelled handle
    plain->Retain();
    // Retained, so it survives the pass, yet it is missing from the expected text: the report
    // leaves out remote handles.
    Ptr remoteBundle = TovikResource::Get("http://h/r.ab", Remote, Async, false);
    remoteBundle->Retain();
    Ptr freed = TovikResource::Get("Assets/nobody.txt", Local, Async, false);
    log.Clear();
    TovikResource::GC(true);
    EXPECT_EQ(TovikResource::Find("Assets/nobody.txt"), nullptr);
    // dep.ab counts 2, one from a.ab and one from the test's own Retain, but only a.ab can be
    // named as a holder.
    const std::string expected =
        "经过GC还有以下AB未卸载\n"
        "a.ab[dontDispose]: refCount=1 by ==> Assets/a.txt[dontDispose](refCount=1) | \n"
        "dep.ab[dontDispose]: refCount=2 by ==> a.ab[dontDispose](refCount=1) | \n";
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, expected));
    EXPECT_EQ(TovikResource::ReportText(), expected);
    for (const Ptr& h : {asset, plain, remoteBundle}) h->Release();

    log.Clear();
    TovikResource::GC(true);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "经过GC还有以下AB未卸载\n")) << "logged when it lists nothing";
}

TEST_F(GCPassTest, GCManagerFreesHandlesThenCallsBackOnceTheEngineUnloadHasFinished) {
    LoadSync("Assets/a.txt");
    int lastCollect = 0, collects = 0;
    Framework::GCManager::luaCollect = [&] {
        ++collects;
        lastCollect = static_cast<int>(TovikResource::listResource().size());
    };
    int calls = 0;
    log.Clear();
    Framework::GCManager::instance()->GC([&] { ++calls; });
    // The hook is static and captures locals of this test, so it must be cleared before they go
    // out of scope.
    Framework::GCManager::luaCollect = nullptr;

    EXPECT_EQ(collects, 1);
    EXPECT_EQ(lastCollect, 0) << "the handles are freed before the Lua collection";
    ASSERT_GE(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, "Start GC");
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Log);
    EXPECT_EQ(calls, 0) << "the engine's unload finishes at a frame tick";
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "0")) << "its progress, logged while it runs";
    Frame();
    EXPECT_EQ(calls, 1);
    Frame();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace restest
