// Resource handles: the type of an address, the shared cache, completion, typed access and
// disposal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "shell/res/ResTypeUtil.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using Framework::ResType;
using Framework::ResTypeUtil;

// Covers handles from the address upwards: the type chosen from a path, the one shared handle per
// address, its completion event, its typed asset and its disposal. Completion calls the listeners
// and drops them, so a listener that wants the next round has to register again. Dispose empties a
// handle but leaves it in the cache, while ClearAll empties the cache whatever the reference
// counts are.
TEST(ResTypeUtilTest, TypeByExactExtensionAfterTheLastSlash) {
    // Anything unmatched falls back to Text. Matching is case-sensitive, so .PNG is Text, and a
    // query becomes part of the extension: "a.png?x=1" ends in "png?x=1", which matches nothing.
    // In "dir.v1/file" the dot comes before the last slash and does not count.
    const std::pair<const char*, ResType> cases[] = {
        {"ui.ab", ResType::Bundle},
        {"Assets/a.jpg", ResType::Texture},
        {"Assets/a.png", ResType::Texture},
        {"Assets/a.PNG", ResType::Text},
        {"version.txt", ResType::Text},
        {"Assets/cfg.json", ResType::Text},
        {"Assets/Dialog.prefab", ResType::Template},
        {"Assets/m.mat", ResType::Material},
        {"Res/assetPathData.bytes", ResType::Bytes},
        {"Assets/level.asset", ResType::Bytes},
        {"Sound/a.mp3", ResType::AudioClip},
        {"Sound/a.wav", ResType::AudioClip},
        {"Video/a.mp4", ResType::VideoClip},
        {"Video/a.avi", ResType::VideoClip},
        {"Data/level", ResType::Text},
        {"http://h/get?file=a.png&x=1", ResType::Text},
        {"http://h/a.png?x=1", ResType::Text},
        {"dir.v1/file", ResType::Text},
        {"trailing.", ResType::Text},
        {"", ResType::Text},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(ResTypeUtil::GetFileResType(path), type) << path;
}

class ResHandleTest : public ResFixture {};

TEST_F(ResHandleTest, OneHandlePerAddressWithTheOptionsOfTheFirstRequest) {
    Ptr a = TovikResource::Get("Assets/a.png", Local, Sync, true);
    Ptr b = TovikResource::Get("http://h/b.txt", Remote, Async, false);
    // The different options in this call are ignored, because the address already has a handle.
    Ptr again = TovikResource::Get("Assets/a.png", Remote, Async, false);
    EXPECT_EQ(a, again);
    EXPECT_EQ(a->storageType, Local);
    EXPECT_EQ(a->loadType, Sync);
    EXPECT_TRUE(a->dontDispose);
    EXPECT_EQ(a->resType, ResType::Texture);
    // Get does not retain; a caller that needs the handle to outlast a garbage pass has to do so
    // itself.
    EXPECT_EQ(a->referenceCount(), 0);
    EXPECT_FALSE(a->isDone);
    EXPECT_EQ(TovikResource::Find("http://h/b.txt"), b);
    EXPECT_EQ(TovikResource::Find("Assets/A.png"), nullptr) << "addresses compare exactly";
    std::vector<Ptr> order(TovikResource::listResource().begin(), TovikResource::listResource().end());
    // The list is in creation order, and the third Get added no entry.
    EXPECT_EQ(order, (std::vector<Ptr>{a, b}));
}

TEST_F(ResHandleTest, TypedAssetAccess) {
    Ptr h = TovikResource::Get("Assets/a.png", Local, Sync, false);
    // No asset gives null, whereas an asset of another type raises, as the last check shows.
    // Asking for a base type works.
    EXPECT_EQ(h->GetAsset<engine::Texture2D>(), nullptr) << "no asset yet";
    auto tex = std::make_shared<engine::Texture2D>(2, 2, "a");
    h->SetAsset(tex);
    EXPECT_EQ(h->GetAsset<engine::Texture2D>(), tex);
    EXPECT_EQ(h->GetAsset<engine::Asset>(), tex);
    EXPECT_THROW(h->GetAsset<engine::TextAsset>(), engine::InvalidCastError);
}

TEST_F(ResHandleTest, CompletionCallsEveryoneOnceAndAReRegistrationWaitsForTheNext) {
    Ptr h = TovikResource::Get("Assets/a.txt", Local, Sync, false);
    std::vector<std::string> trace;
    Requester a{"a", &trace}, b{"b", &trace};
    // Registers again from inside the callback. The new listener must wait for the next
    // completion, otherwise "a" would appear twice in the first trace.
    a.onDone = [&](const Ptr& r) { r->completeEvent->AddListener(a.cb()); };
    h->completeEvent->AddListener(a.cb());
    h->completeEvent->AddListener(b.cb());
    h->SetError("first");
    EXPECT_TRUE(h->isDone);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b"}));
    // Stops the listener from registering a third time when the second completion calls it.
    a.onDone = nullptr;
    // Clears both the error and the finished flag, so the handle can complete again. The second
    // round then adds just "a", since b did not register again.
    h->ResetWhenError();
    EXPECT_FALSE(h->isDone);
    EXPECT_FALSE(h->error.has_value());
    h->SetText(std::string("t"));
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(h->GetText(), std::optional<std::string>("t"));

    h->SetError("late");
    h->SetBytes(engine::ToBytes("b"));
    EXPECT_EQ(*h->error, "late") << "a success does not clear an earlier error";
}

TEST_F(ResHandleTest, DisposeReleasesDependenciesAndUnloadsOnlyBundles) {
    WriteBundle("a.ab", {{"Assets/a.txt", "alpha"}});
    Requester r;
    manager()->Load("a.ab", Local, r.cb(), Sync);
    // Uses at() so that a load that did not answer raises here instead of reading past the end.
    Ptr bundle = r.got.at(0);
    auto opened = bundle->GetAsset<engine::AssetBundle>();
    auto text = opened->LoadAsset<engine::TextAsset>("Assets/a.txt");
    ASSERT_TRUE(text);

    Ptr tex = TovikResource::Get("Assets/t.png", Local, Sync, false);
    auto texture = std::make_shared<engine::Texture2D>(2, 2, "t");
    // Adding a dependency retains it, which is why the bundle's count becomes 1 and falls back to
    // 0 when the texture's handle is disposed.
    tex->AddDepend(bundle);
    tex->SetAsset(texture);
    EXPECT_EQ(bundle->referenceCount(), 1);
    tex->Dispose();
    EXPECT_TRUE(texture->IsAlive()) << "a texture is not destroyed with its handle";
    EXPECT_EQ(tex->GetAsset(), nullptr);
    EXPECT_TRUE(tex->ListDepend().empty());
    EXPECT_EQ(bundle->referenceCount(), 0);
    EXPECT_TRUE(tex->isDone) << "the state besides the asset stays";
    EXPECT_EQ(TovikResource::Find("Assets/t.png"), tex) << "still cached until the garbage pass";

    // Disposing a bundle's handle unloads the bundle, and the text asset dies with it although the
    // test still holds a pointer to it.
    bundle->Dispose();
    EXPECT_FALSE(opened->IsAlive());
    EXPECT_FALSE(text->IsAlive()) << "assets taken from the bundle go with it";
    EXPECT_FALSE(IsOpen("a.ab"));
}

TEST_F(ResHandleTest, ClearAllForgetsEveryHandle) {
    WriteBundle("a.ab", {{"Assets/a.txt", "alpha"}});
    Requester r;
    manager()->Load("Assets/a.txt", Local, r.cb(), Sync);
    Ptr old = r.got.at(0);
    // A garbage pass would keep a retained handle; ClearAll must not.
    old->Retain();
    TovikResource::ClearAll();
    EXPECT_TRUE(TovikResource::listResource().empty());
    for (const char* url : {"Assets/a.txt", "a.ab"}) EXPECT_EQ(TovikResource::Find(url), nullptr) << url;
    EXPECT_FALSE(IsOpen("a.ab"));

    Requester again;
    manager()->Load("Assets/a.txt", Local, again.cb(), Sync);
    ASSERT_TRUE(again.called());
    EXPECT_NE(again.got[0], old) << "a new handle";
    EXPECT_EQ(again.error(), "");
    // Balances the Retain above. The count belongs to the old object, so the new handle for the
    // same address is not affected.
    old->Release();
}

}  // namespace
}  // namespace restest
