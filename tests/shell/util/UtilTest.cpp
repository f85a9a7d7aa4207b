// BezierUtil, TweenUtil (the Bézier moves), SceneObjectUtil and ColorUtil.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/render/TextMesh.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tweens.h"
#include "shell/util/BezierUtil.h"
#include "shell/util/ColorUtil.h"
#include "shell/util/SceneObjectUtil.h"
#include "shell/util/TweenUtil.h"

namespace {

using engine::Vector3;
using Framework::BezierUtil;
using Framework::SceneObjectUtil;
using Framework::TweenUtil;

// Allows for float rounding in the weighted sums. Where a result must land exactly on a point, the
// tests use EXPECT_EQ instead.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(BezierUtilTest, PointsOnTheCurve) {
    const Vector3 a{0, 0, 0}, b{10, 20, 2}, c{30, -10, 4};
    // At t = 0 and t = 1 two of the three weights are zero and the third is one, so the end points
    // must come out exactly.
    EXPECT_EQ(BezierUtil::CalcBezierPoint(a, b, c, 0), a);
    EXPECT_EQ(BezierUtil::CalcBezierPoint(a, b, c, 1), c);
    ExpectNear(BezierUtil::CalcBezierPoint(a, b, c, 0.5f), (a + b * 2 + c) * 0.25f);
    // (1-t)^2 a + 2t(1-t) b + t^2 c at t = 0.25: 0.5625 a + 0.375 b + 0.0625 c.
    ExpectNear(BezierUtil::CalcBezierPoint({4, 8, 0}, b, c, 0.25f), Vector3{4, 8, 0} * 0.5625f + b * 0.375f + c * 0.0625f);
    // t is not clamped: at 2 the curve goes on beyond its end (a - 4b + 4c).
    ExpectNear(BezierUtil::CalcBezierPoint(a, b, c, 2), a - b * 4 + c * 4);
    // The same holds below 0: at t = -1 the weights are (1+1)^2 = 4, 2 * -1 * 2 = -4 and 1, giving
    // (-10, -90, -4) for these points.
    ExpectNear(BezierUtil::CalcBezierPoint(a, b, c, -1), a * 4 - b * 4 + c);
}

// Gives each test an empty scene with a player that moves time in fixed steps. A frame lasts 1/30
// second, so a duration of 0.1 is three frames and 0.2 is six; the frame counts in the tests rest
// on this.
class UtilTest : public ::testing::Test {
protected:
    // The simulated clock must be in place before the first frame runs, or that frame would take
    // its time from the real clock. The frame run here means that tweens made by a test start
    // after the player's first frame.
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        player = std::make_unique<engine::Player>(scene);
        player->RunFrame();
    }
    // Tweens are reached through static calls and could carry over into the next test, so they are
    // killed first. The update with zero time then lets the tween system process the kill while
    // the scene's objects still exist. The player goes before the scene it was built on.
    void TearDown() override {
        engine::Tweens::KillAll();
        engine::Tweens::Update(0, 0);
        player.reset();
        scene.Clear();
        engine::Time::Reset();
    }
    // Declared before player because members are destroyed in reverse order, and the player is
    // constructed with this scene.
    engine::Scene scene;
    std::unique_ptr<engine::Player> player;
};

TEST_F(UtilTest, BezierTo2FollowsTheCurveWithTheDefaultEasingAndEndsOnTheTarget) {
    auto obj = scene.CreateObject("Bird");
    auto& t = obj->transform();
    t.SetPosition({1, 2, 3});
    const Vector3 mid{10, 20, 3}, target{30, 0, 3};
    auto tween = TweenUtil::BezierTo2(t, mid, target, 0.2f);
    int done = 0;
    tween->OnComplete([&] { ++done; });
    player->RunFrames(3);  // half way in time: OutQuad puts the progress at 0.75
    // With progress 0.75 the weights are 0.0625, 0.375 and 0.5625, so the node should be near
    // (20.69, 7.63, 3). The start is the position the node had when the tween was made.
    ExpectNear(t.position(), BezierUtil::CalcBezierPoint({1, 2, 3}, mid, target, engine::EaseValue(engine::kDefaultEase, 0.5f)));
    player->RunFrames(3);
    EXPECT_EQ(t.position(), target);
    EXPECT_EQ(done, 1);
}

TEST_F(UtilTest, BezierLocalAndWithPosVariants) {
    auto parent = scene.CreateObject("Parent");
    // The offset makes local and world positions differ, so a variant that wrote to the wrong
    // space would miss its target by 100.
    parent->transform().SetLocalPosition({100, 100, 0});
    auto obj = scene.CreateObject("Leaf", parent);
    auto& t = obj->transform();
    t.SetLocalPosition({1, 1, 0});
    TweenUtil::BezierLocalTo2(t, {5, 5, 0}, {10, 0, 0}, 0.1f)->SetEase(engine::Ease::Linear);
    player->RunFrames(1);
    // Linear easing makes progress equal to the share of time: one frame of three is 1/3. The
    // weights are then 4/9, 4/9 and 1/9, giving about (3.78, 2.67, 0).
    ExpectNear(t.localPosition(), BezierUtil::CalcBezierPoint({1, 1, 0}, {5, 5, 0}, {10, 0, 0}, 1.0f / 3.0f));
    player->RunFrames(2);
    EXPECT_EQ(t.localPosition(), (Vector3{10, 0, 0}));

    // From a given start (the node jumps onto the curve at its first update).
    TweenUtil::BezierLocalTo2_WithPos(t, {0, 10, 0}, {0, 0, 0}, 0.1f, {-10, 0, 0})->SetEase(engine::Ease::Linear);
    player->RunFrames(1);
    ExpectNear(t.localPosition(), BezierUtil::CalcBezierPoint({-10, 0, 0}, {0, 10, 0}, {0, 0, 0}, 1.0f / 3.0f));
    player->RunFrames(2);
    // No easing is set here, since only the end is checked. The target is in world space, so under
    // a parent at (100, 100) the local position becomes 50 - 100 = -50 on both axes.
    TweenUtil::BezierTo2_WithPos(t, {0, 10, 0}, {50, 50, 0}, 0.1f, {0, 0, 0});
    player->RunFrames(3);
    EXPECT_EQ(t.position(), (Vector3{50, 50, 0}));
    EXPECT_EQ(t.localPosition(), (Vector3{-50, -50, 0}));

    // A zero duration lands on the target in the next frame.
    TweenUtil::BezierTo2(t, {0, 0, 0}, {7, 7, 0}, 0.0f);
    player->RunFrames(1);
    EXPECT_EQ(t.position(), (Vector3{7, 7, 0}));
}

TEST_F(UtilTest, BezierTweenOfADestroyedNodeStops) {
    auto obj = scene.CreateObject("Gone");
    auto tween = TweenUtil::BezierTo2(obj->transform(), {1, 1, 0}, {2, 2, 0}, 1.0f);
    int done = 0;
    tween->OnComplete([&] { ++done; });
    player->RunFrames(2);
    engine::Scene::Destroy(obj);
    // Forty frames are about 1.33 seconds, longer than the whole tween. A tween that survived its
    // node would have finished by now and raised done to 1, so 0 shows it was stopped without
    // completing.
    player->RunFrames(40);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(done, 0);
}

TEST_F(UtilTest, SetLayerAndTagWithAndWithoutTheSubtree) {
    auto root = scene.CreateObject("Root");
    auto child = scene.CreateObject("Child", root);
    auto grandchild = scene.CreateObject("Grandchild", child);
    // An inactive object must still be reached when the change is applied to the subtree.
    grandchild->SetActive(false);
    SceneObjectUtil::SetLayer(*root, 5, false);
    SceneObjectUtil::SetTag(*root, "Player", false);
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(child->layer(), 0);
    EXPECT_EQ(child->tag(), "Untagged");
    // Values different from the first round are used, so the root also proves that the second call
    // took effect.
    SceneObjectUtil::SetLayer(*root, 8, true);
    SceneObjectUtil::SetTag(*root, "UI", true);
    for (const auto& o : {root, child, grandchild}) {
        EXPECT_EQ(o->layer(), 8);
        EXPECT_EQ(o->tag(), "UI");
    }
}

// The renderer on the object passed in keeps its sorting layer; a caller that wants it changed too
// has to set it separately.
TEST_F(UtilTest, SetSortingLayerChangesEveryRendererBelowButNotTheObjectsOwn) {
    auto root = scene.CreateObject("Root");
    auto own = root->AddComponent<engine::SpriteRenderer>();
    auto child = scene.CreateObject("Child", root);
    // A gap in the chain: the search must go on below an object that has no renderer of its own in
    // order to find the one on Deep.
    auto plain = scene.CreateObject("Plain", child);  // no renderer
    auto deep = scene.CreateObject("Deep", plain);
    auto hidden = scene.CreateObject("Hidden", root);
    hidden->SetActive(false);
    auto r1 = child->AddComponent<engine::SpriteRenderer>();
    auto r2 = deep->AddComponent<engine::SpriteRenderer>();
    auto r3 = hidden->AddComponent<engine::SpriteRenderer>();
    SceneObjectUtil::SetSortingLayer(*root, 3);
    EXPECT_EQ(own->sortingLayerID(), 0);
    EXPECT_EQ(r1->sortingLayerID(), 3);
    EXPECT_EQ(r2->sortingLayerID(), 3);
    EXPECT_EQ(r3->sortingLayerID(), 3);
}

// Calling it repeatedly is harmless to the object: the second call returns the component from the
// first, and the count stays at one.
TEST_F(UtilTest, AddComponentReturnsTheOneThereOrAttachesOne) {
    auto obj = scene.CreateObject("Obj");
    auto first = SceneObjectUtil::AddComponent<engine::SpriteRenderer>(*obj);
    auto second = SceneObjectUtil::AddComponent<engine::SpriteRenderer>(*obj);
    EXPECT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(obj->GetComponents<engine::SpriteRenderer>().size(), 1u);
    // A derived kind counts as the base kind.
    EXPECT_EQ(SceneObjectUtil::AddComponent<engine::Renderer>(*obj), engine::Ref<engine::Renderer>(first));

    // The second form takes a kind looked up by name at run time and keeps the same rule of one
    // component per object. The registration is not undone in TearDown.
    engine::ComponentKinds::Register<engine::TextMesh>("Engine.TextMesh");
    const auto* type = engine::ComponentKinds::Find("Engine.TextMesh");
    ASSERT_NE(type, nullptr);
    auto a = SceneObjectUtil::AddComponent(*obj, *type);
    auto b = SceneObjectUtil::AddComponent(*obj, *type);
    EXPECT_EQ(a, b);
    EXPECT_EQ(obj->GetComponents<engine::TextMesh>().size(), 1u);
    EXPECT_EQ(engine::ComponentKinds::Find("Engine.Nothing"), nullptr);
    // A kind that is only found is never attached by name.
    engine::ComponentKinds::Register<engine::Renderer>("Engine.Renderer", engine::ComponentKinds::FindOnly);
    auto plain = scene.CreateObject("Plain");
    EXPECT_THROW(SceneObjectUtil::AddComponent(*plain, engine::ComponentKinds::Require("Renderer")), engine::ArgumentError);
}

// Sprites and text meshes go through the same call with channels in the order red, green, blue,
// alpha. An alpha of 0 is stored as given, not treated as unset.
TEST_F(UtilTest, ColorUtilSetsTheColourOfSpritesAndTextMeshes) {
    auto obj = scene.CreateObject("Obj");
    auto sprite = obj->AddComponent<engine::SpriteRenderer>();
    auto text = obj->AddComponent<engine::TextMesh>();
    Framework::ColorUtil::SetColor(*sprite, 0.1f, 0.2f, 0.3f, 0.4f);
    Framework::ColorUtil::SetColor(*text, 1, 0, 0.5f, 0);
    EXPECT_EQ(sprite->color(), (engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(text->color(), (engine::Color{1, 0, 0.5f, 0}));
}

}  // namespace
