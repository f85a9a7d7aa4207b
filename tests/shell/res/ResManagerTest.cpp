// Requests through the resource manager: shared handles and loaders, the order of callbacks,
// synchronous and asynchronous loads from real bundle files, failures and their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "shell/res/LocalAssetBunldeLoader.h"
#include "shell/res/LocalCommonResLoader.h"
#include "shell/res/RemoteResLoader.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using Framework::LocalAssetBunldeLoader;
using Framework::LocalCommonResLoader;
using Framework::RemoteResLoader;
using Framework::ResLoader;

// Runs requests through the resource manager against bundle files written for each test, and
// checks handles, loaders, reference counts, error texts and callback order. A test first writes
// bundles and fills the path and dependency catalogues, then calls Load with a callback bound to a
// Requester, which records the handles it is given. Synchronous loads are checked straight after
// Load, while asynchronous ones need frames to be run until a condition holds. Handles and loaders
// sit in registries shared by the whole process, so a test has to end with no loader registered,
// which the fixture's TearDown checks.
class ResManagerTest : public ResFixture {
protected:
    // "Assets/a.txt" in a.ab, which depends on dep.ab ("Assets/d.txt").
    void Chain() {
        WriteBundle("dep.ab", {{"Assets/d.txt", "dee"}});
        WriteBundle("a.ab", {{"Assets/a.txt", "alpha"}, {"Assets/b.txt", "beta"}});
        // The dependency exists only in the catalogue; the files written above know nothing of
        // each other. WriteBundle has already listed each entry's path, so a request for
        // "Assets/a.txt" leads to a.ab and from there to dep.ab.
        Depend("a.ab", {"dep.ab"});
    }
    static std::string TextOf(const Ptr& h) {
        auto t = h->GetAsset<engine::TextAsset>();
        return t ? t->text() : std::string("<none>");
    }
};

TEST_F(ResManagerTest, SynchronousLoadCompletesWithinLoadAndCountsReferences) {
    Chain();
    Requester r;
    // Starts at -1 so that a callback that never ran can't be mistaken for one that saw a count of
    // 0.
    int countDuringCallback = -1;
    // The count has to be sampled inside the callback, because the reference held for the
    // callbacks is gone once Load returns: 1 here, 0 afterwards.
    r.onDone = [&](const Ptr& h) { countDuringCallback = h->referenceCount(); };
    ResLoader::Ptr loader = manager()->Load("Assets/a.txt", Local, r.cb(), Sync);

    ASSERT_TRUE(r.called()) << "the callback ran before Load returned";
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->isLoading);
    EXPECT_EQ(loader->resource, nullptr) << "the loader was released";
    EXPECT_TRUE(ResLoader::listResLoader().empty());

    Ptr asset = r.got[0];
    EXPECT_TRUE(asset->isDone);
    EXPECT_FALSE(asset->HasError());
    EXPECT_EQ(TextOf(asset), "alpha");
    EXPECT_EQ(countDuringCallback, 1) << "held for the callbacks only";
    EXPECT_EQ(asset->referenceCount(), 0);

    Ptr bundle = TovikResource::Find("a.ab");
    Ptr dep = TovikResource::Find("dep.ab");
    ASSERT_TRUE(bundle && dep);
    // References run along the chain and not from the asset to everything below it: the asset
    // lists only a.ab, and a.ab lists dep.ab. Each bundle therefore has exactly one holder and a
    // count of 1, while the asset, which nobody holds, stays at 0.
    ASSERT_EQ(asset->ListDepend().size(), 1u);
    EXPECT_EQ(asset->ListDepend()[0], bundle);
    ASSERT_EQ(bundle->ListDepend().size(), 1u);
    EXPECT_EQ(bundle->ListDepend()[0], dep);
    EXPECT_EQ(bundle->referenceCount(), 1);
    EXPECT_EQ(dep->referenceCount(), 1);
    EXPECT_TRUE(IsOpen("a.ab") && IsOpen("dep.ab"));
}

TEST_F(ResManagerTest, TwoRequestsInOneFrameShareHandleAndLoaderAndAreCalledInRequestOrder) {
    Chain();
    std::vector<std::string> trace;
    Requester first{"first", &trace}, second{"second", &trace};
    ResLoader::Ptr l1 = manager()->Load("Assets/a.txt", Local, first.cb());
    // Sync and true would ask for an immediate answer and a handle marked dontDispose. The handle
    // already belongs to the first request, so it stays Async with dontDispose false, and this
    // caller waits for frames like the first.
    ResLoader::Ptr l2 = manager()->Load("Assets/a.txt", Local, second.cb(), Sync, true);  // joins; its options are ignored
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1, l2);
    EXPECT_TRUE(l1->isLoading);
    EXPECT_FALSE(first.called());
    Ptr h = TovikResource::Find("Assets/a.txt");
    EXPECT_EQ(h->loadType, Async);
    EXPECT_FALSE(h->dontDispose);
    EXPECT_EQ(ResLoader::Find(h), l1);

    ASSERT_TRUE(FramesUntil([&] { return h->isDone; }));
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.got[0], h);
    EXPECT_EQ(second.got[0], h);
    EXPECT_EQ(TextOf(h), "alpha");
    EXPECT_EQ(h->referenceCount(), 0);
    EXPECT_TRUE(ResLoader::listResLoader().empty());
}

TEST_F(ResManagerTest, DoneHandleAnswersAtOnceWithoutLoader) {
    Chain();
    Requester first, later;
    // Loaded synchronously so that the handle is already done when the second request is made; a
    // pending handle would return its loader instead.
    manager()->Load("Assets/a.txt", Local, first.cb(), Sync);
    Ptr h = first.got.at(0);
    const int opened = static_cast<int>(engine::AssetBundle::GetAllLoadedAssetBundles().size());
    // Null here means there is nothing left to wait for, not that the request failed. A caller
    // that uses the returned loader has to allow for it.
    EXPECT_EQ(manager()->Load("Assets/a.txt", Local, later.cb()), nullptr);
    ASSERT_EQ(later.got.size(), 1u);
    EXPECT_EQ(later.got[0], h);
    EXPECT_EQ(h->referenceCount(), 0) << "no reference is taken for an answer at once";
    EXPECT_EQ(static_cast<int>(engine::AssetBundle::GetAllLoadedAssetBundles().size()), opened);
}

TEST_F(ResManagerTest, SameCallbackTwiceOnAPendingHandleIsCalledOnce) {
    Chain();
    Requester r;
    manager()->Load("Assets/a.txt", Local, r.cb());
    // Each cb() builds a new callback object, but callbacks compare by method and target, so both
    // are equal and the handle keeps one entry.
    manager()->Load("Assets/a.txt", Local, r.cb());
    ASSERT_TRUE(FramesUntil([&] { return r.called(); }));
    // One more frame gives a second, unwanted call the chance to arrive before the calls are
    // counted.
    Frame();
    EXPECT_EQ(r.got.size(), 1u);
}

TEST_F(ResManagerTest, CancelOfOneRequesterLeavesTheOtherAndTheLoad) {
    Chain();
    Requester gone, stays;
    manager()->Load("Assets/a.txt", Local, gone.cb());
    manager()->Load("Assets/a.txt", Local, stays.cb());
    // The callback to remove is found by equality, so a freshly bound gone.cb() matches the one
    // passed to Load. Only that entry goes; the shared load carries on for the other requester.
    manager()->Cancel("Assets/a.txt", gone.cb());
    manager()->Cancel("Assets/unknown.txt", gone.cb());  // no handle: nothing happens
    ASSERT_TRUE(FramesUntil([&] { return stays.called(); }));
    EXPECT_FALSE(gone.called());
    EXPECT_TRUE(TovikResource::Find("Assets/a.txt")->isDone);
}

TEST_F(ResManagerTest, RequestAfterFailureLoadsAgainAndOldCallbacksStaySilent) {
    paths->AddBundleName("Assets/late.txt", "late.ab");  // the bundle file is not there yet
    Requester failed;
    manager()->Load("Assets/late.txt", Local, failed.cb());
    ASSERT_TRUE(FramesUntil([&] { return failed.called(); }));
    EXPECT_EQ(failed.error(), "Resource asset is null");
    // The bundle fails first and its text is passed up unchanged, so the bundle's handle and the
    // asset's handle carry the same error.
    EXPECT_EQ(*TovikResource::Find("late.ab")->error, "Resource asset is null");
    EXPECT_TRUE(ResLoader::listResLoader().empty());

    // Only the missing file makes the difference here, since the path was already listed under the
    // same bundle name. The next request must clear the error on the bundle's handle as well as on
    // the asset's, or the asset would fail again.
    WriteBundle("late.ab", {{"Assets/late.txt", "here now"}});
    Requester again;
    manager()->Load("Assets/late.txt", Local, again.cb());
    ASSERT_TRUE(FramesUntil([&] { return again.called(); }));
    EXPECT_EQ(again.error(), "");
    EXPECT_EQ(TextOf(again.got[0]), "here now");
    EXPECT_EQ(failed.got.size(), 1u) << "the earlier requester is not called again";
    EXPECT_FALSE(TovikResource::Find("late.ab")->HasError());
}

TEST_F(ResManagerTest, FailureTextsOfTheAssetLoader) {
    WriteBundle("a.ab", {{"Assets/a.txt", "alpha"}});
    for (ResLoadType type : {Sync, Async}) {
        // Each load type on addresses of its own: a handle keeps the load type of its first request.
        const std::string tag = type == Sync ? "sync" : "async";
        const std::string nowhere = "Assets/nowhere-" + tag + ".txt";
        const std::string ghost = "Assets/ghost-" + tag + ".txt";
        paths->AddBundleName(ghost, "a.ab");  // listed, but not in the bundle
        // The two cases fail at different steps: the first address has no bundle in the catalogue,
        // the second finds its bundle but no such entry in it. In the sync pass the first text
        // reads "can not find bundle name, url: Assets/nowhere-sync.txt".
        const std::pair<std::string, std::string> cases[] = {
            {nowhere, "can not find bundle name, url: " + nowhere},
            {ghost, "Resource asset is null: " + ghost},
        };
        for (const auto& [path, error] : cases) {
            SCOPED_TRACE(path);
            Requester r;
            manager()->Load(path, Local, r.cb(), type);
            // FramesUntil tests its condition before it runs a frame, so one line serves both load
            // types: an answer given within Load costs no frame.
            ASSERT_TRUE(FramesUntil([&] { return r.called(); }));
            EXPECT_EQ(r.error(), error);
        }
    }
    // The log line is worded apart from the handle's error: it has no "url: " and is written at
    // the plain Log level.
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "can not find bundle name, Assets/nowhere-async.txt"));
}

TEST_F(ResManagerTest, FailedDependencyCancelsThePendingCallbacksOfItsBundle) {
    // b.ab depends on broken.ab (no file) and fine.ab; both are requested at once and answer
    // in the same frame, broken.ab first.
    WriteBundle("fine.ab", {{"Assets/f.txt", "f"}});
    WriteBundle("b.ab", {{"Assets/b.txt", "b"}});
    paths->AddBundleName("Assets/x.txt", "broken.ab");
    // The order matters: with broken.ab first, its failure reaches b.ab while b.ab is still
    // waiting for fine.ab.
    Depend("b.ab", {"broken.ab", "fine.ab"});
    Requester r;
    manager()->Load("b.ab", Local, r.cb());
    Ptr fine = TovikResource::Find("fine.ab");
    ASSERT_TRUE(fine);
    // The single listener is b.ab waiting for this dependency. It is the callback that must be
    // withdrawn when broken.ab fails.
    EXPECT_EQ(fine->completeEvent->HostListenerCount(), 1u);

    // Waits for both conditions because b.ab is answered by the failure alone, while the checks
    // below also need fine.ab to have finished.
    ASSERT_TRUE(FramesUntil([&] { return r.called() && fine->isDone; }));
    Ptr b = r.got[0];
    EXPECT_EQ(r.error(), "Resource asset is null") << "the dependency's error";
    EXPECT_FALSE(fine->HasError()) << "the other dependency still completes its own handle";
    EXPECT_TRUE(IsOpen("fine.ab"));
    EXPECT_FALSE(IsOpen("b.ab")) << "the failed bundle is not resumed";
    // fine.ab did load, but its completion no longer reaches b.ab, so it is neither listed as a
    // dependency nor retained, which leaves its count at 0.
    EXPECT_TRUE(b->ListDepend().empty());
    EXPECT_EQ(fine->referenceCount(), 0);
    EXPECT_EQ(r.got.size(), 1u);
}

TEST_F(ResManagerTest, DependencyThatFailsWithinItsRequestStopsTheOtherRequests) {
    WriteBundle("fine.ab", {{"Assets/f.txt", "f"}});
    WriteBundle("b.ab", {{"Assets/b.txt", "b"}});
    Depend("b.ab", {"broken.ab", "fine.ab"});
    Requester r;
    // With a synchronous load the failure of broken.ab comes back before the next dependency is
    // requested. In the asynchronous case both requests are already out by then, so a handle for
    // fine.ab exists.
    manager()->Load("b.ab", Local, r.cb(), Sync);
    ASSERT_TRUE(r.called());
    EXPECT_EQ(r.error(), "Resource asset is null");
    EXPECT_EQ(TovikResource::Find("fine.ab"), nullptr) << "not requested after the failure";
}

TEST_F(ResManagerTest, BundleWithOneLoadedAndOnePendingDependencyOpensAfterBoth) {
    WriteBundle("d1.ab", {{"Assets/1.txt", "1"}});
    WriteBundle("d2.ab", {{"Assets/2.txt", "2"}});
    WriteBundle("b.ab", {{"Assets/b.txt", "b"}});
    Depend("b.ab", {"d1.ab", "d2.ab"});
    Requester pre, r;
    manager()->Load("d1.ab", Local, pre.cb(), Sync);
    Ptr d1 = pre.got.at(0);
    // The test takes a reference of its own, so the count at the end is 2: this one and the one
    // b.ab takes. It is given back on the last line.
    d1->Retain();
    manager()->Load("b.ab", Local, r.cb());
    Ptr b = TovikResource::Find("b.ab");
    ASSERT_EQ(b->ListDepend().size(), 1u) << "the loaded dependency is added at once";
    EXPECT_EQ(b->ListDepend()[0], d1);
    EXPECT_FALSE(IsOpen("b.ab"));

    ASSERT_TRUE(FramesUntil([&] { return r.called(); }));
    EXPECT_EQ(r.error(), "");
    ASSERT_EQ(b->ListDepend().size(), 2u);
    // Dependencies are listed in the order they became available: d1.ab was already loaded, d2.ab
    // is appended when it completes.
    EXPECT_EQ(b->ListDepend()[1], TovikResource::Find("d2.ab"));
    auto open = engine::AssetBundle::GetAllLoadedAssetBundles();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open.back()->name(), "b.ab") << "dependencies are opened first";
    EXPECT_EQ(d1->referenceCount(), 2);
    d1->Release();
}

TEST_F(ResManagerTest, BundleThatDependsOnItselfFailsInsteadOfWaiting) {
    WriteBundle("x.ab", {{"Assets/x.txt", "x"}});
    WriteBundle("y.ab", {{"Assets/y.txt", "y"}});
    Depend("x.ab", {"y.ab"});
    Depend("y.ab", {"x.ab"});
    // The second pass asks for addresses that have just failed, so the cycle has to be found again
    // on a repeated request and reported with the same text.
    for (ResLoadType type : {Sync, Async}) {
        Requester r;
        manager()->Load("Assets/x.txt", Local, r.cb(), type);
        ASSERT_TRUE(FramesUntil([&] { return r.called(); }));
        EXPECT_EQ(r.error(), "bundle dependency cycle: x.ab -> y.ab -> x.ab");
    }
}

TEST_F(ResManagerTest, LoaderIsChosenByStorageAndResourceType) {
    struct Case {
        const char* url;
        ResStorageType storage;
        const char* loader;
    } cases[] = {
        {"a.ab", Local, "bundle"},          {"Assets/a.png", Local, "asset"},
        {"Assets/a.AB", Local, "asset"},    {"http://h/a.ab", Remote, "remote"},
        {"http://h/a.txt", Remote, "remote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Handle and loader are fetched directly, not through the manager, so nothing is requested
        // from disk or network and the addresses need not exist.
        Ptr h = TovikResource::Get(c.url, c.storage, Async, false);
        ResLoader::Ptr l = ResLoader::Get(h);
        EXPECT_EQ(ResLoader::Get(h), l) << "one loader per handle";
        // Two calls to Get leave a count of 1: the loader takes its reference when it is created,
        // not each time it is looked up.
        EXPECT_EQ(h->referenceCount(), 1);
        const char* kind = std::dynamic_pointer_cast<LocalAssetBunldeLoader>(l)  ? "bundle"
                           : std::dynamic_pointer_cast<LocalCommonResLoader>(l) ? "asset"
                           : std::dynamic_pointer_cast<RemoteResLoader>(l)      ? "remote"
                                                                                : "?";
        EXPECT_STREQ(kind, c.loader);
        ResLoader::Release(l);
        EXPECT_EQ(ResLoader::Find(h), nullptr);
        EXPECT_EQ(h->referenceCount(), 0);
    }
}

TEST_F(ResManagerTest, OnlyTheRemoteLoaderReportsProgress) {
    Ptr h = TovikResource::Get("Assets/a.txt", Local, Async, false);
    ResLoader::Ptr local = ResLoader::Get(h);
    std::int32_t current = 0, total = 0;
    try {
        local->GetProgress(current, total);
        ADD_FAILURE() << "no error";
    } catch (const engine::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "To implete this method");
    }
    ResLoader::Release(local);
    // The base class throws from both hooks, so a loader type has to override OnStart and
    // OnCancel, as HeldLoader does below.
    ResLoader base(h);
    EXPECT_THROW(base.OnStart(), engine::InvalidOperationError);
    EXPECT_THROW(base.OnCancel(), engine::InvalidOperationError);
    base.Dispose();
}

// A loader that waits until the test finishes it.
struct HeldLoader : ResLoader {
    using ResLoader::ResLoader;
    int starts = 0, cancels = 0;
    // Only counts and never reports a result, so the handle stays pending until the test itself
    // completes the loader.
    void OnStart() override { ++starts; }
    void OnCancel() override { ++cancels; }
};

TEST_F(ResManagerTest, LoaderFinishedAfterCancelStillCompletesItsHandleAndLeavesTheRegistry) {
    auto& factories = ResLoader::MapType2constructor();
    // Copied, not referenced, because the entry is overwritten next. The table is shared by the
    // process and has to be put back for later tests.
    const auto saved = factories[Local];
    factories[Local] = [](const Ptr& h) -> ResLoader::Ptr { return std::make_shared<HeldLoader>(h); };
    Requester r;
    auto loader = std::dynamic_pointer_cast<HeldLoader>(manager()->Load("Assets/held.png", Local, r.cb()));
    ASSERT_TRUE(loader);
    // The handle is kept separately because a loader's resource becomes null once it is released.
    Ptr h = loader->resource;
    EXPECT_EQ(loader->starts, 1);
    EXPECT_EQ(h->referenceCount(), 1) << "the loader's reference";
    // Cancelling the loader is not the same as the manager's Cancel, which withdraws one
    // requester's callback. Here OnCancel runs, while the handle stays pending, the loader stays
    // registered and the requester stays bound.
    loader->Cancel();
    EXPECT_EQ(loader->cancels, 1);
    EXPECT_FALSE(h->isDone) << "cancelling does not complete the handle";
    EXPECT_EQ(manager()->LoadResource(h), loader) << "a cancelled loader is found again";
    EXPECT_EQ(loader->starts, 2) << "and started again";

    // A result that arrives after the cancel is still used: the requester is called, the loader's
    // reference is dropped and the registry entry goes.
    loader->OnSuccessAfterCancel(std::make_shared<engine::Texture2D>(1, 1));
    ASSERT_TRUE(r.called());
    EXPECT_TRUE(h->GetAsset<engine::Texture2D>());
    EXPECT_EQ(h->referenceCount(), 0);
    EXPECT_TRUE(ResLoader::listResLoader().empty());
    EXPECT_EQ(ResLoader::Find(h), nullptr);

    h->ResetWhenError();  // loaded again: a new loader for the same handle
    auto next = ResLoader::Get(h);
    // The test still holds the old loader, so the new one can't have been given the same address
    // and the comparison means something.
    EXPECT_NE(next, loader);
    ResLoader::Release(next);
    factories[Local] = saved;
}

TEST_F(ResManagerTest, CatalogueInstallationHoldsTheGivenObjects) {
    auto p = std::make_shared<Framework::ResPathData>();
    auto d = std::make_shared<Framework::ResDependData>();
    Core::ResManagerUtil::ResetBundleSetting(p, d);
    EXPECT_EQ(manager()->resPathData, p);
    EXPECT_EQ(manager()->resDependData, d);
    EXPECT_EQ(manager()->addonPackData, addons) << "the two-catalogue form leaves the add-on list";
    p->AddBundleName("Assets/n.txt", "n.ab");
    EXPECT_EQ(manager()->resPathData->GetBundleName("Assets/n.txt"), "n.ab");

    auto more = std::make_shared<Framework::ResPathData>();
    // "Assets/n.txt" is listed in both catalogues on purpose: the merge must let the later entry
    // win, moving it from n.ab to m.ab, and add "Assets/o.txt" as new.
    more->AddBundleName("Assets/n.txt", "m.ab");
    more->AddBundleName("Assets/o.txt", "o.ab");
    Core::ResManagerUtil::AddResPathData(more);
    // Looked up through p and not through the manager, which shows that the installed object
    // itself was changed and not replaced by a merged copy.
    EXPECT_EQ(p->GetBundleName("Assets/n.txt"), "m.ab") << "merged into the installed object";
    EXPECT_EQ(p->GetBundleName("Assets/o.txt"), "o.ab");

    auto moreDeps = std::make_shared<Framework::ResDependData>();
    moreDeps->AddDepend("n.ab", "o.ab");
    Core::ResManagerUtil::AddResDependData(moreDeps);
    ASSERT_NE(d->GetDepends("n.ab"), nullptr);

    auto packs = std::make_shared<Framework::AddonPackData>();
    packs->AddPack("zoo", "3");
    // Installing null takes away the fixture's add-on list, so the next call has nothing to merge
    // into.
    Core::ResManagerUtil::ResetAddonPackData(nullptr);
    Core::ResManagerUtil::AddAddonPackData(packs);  // nothing installed: a new list takes it
    ASSERT_NE(manager()->addonPackData, nullptr);
    EXPECT_TRUE(manager()->addonPackData->ContainsPack("zoo", "3"));

    manager()->Dispose();
    EXPECT_EQ(manager()->resPathData, nullptr) << "a new, empty manager";
}

}  // namespace
}  // namespace restest
