/*
 * Checks how TransformUtil reads and writes scale, position and depth order. On a node with an
 * armature or sprite, the signs of x and y live in that component's flip flags while localScale
 * holds the sizes; on a plain node the signs stay in localScale. GetScale joins the two again, so
 * the scale tests look at flags, localScale and GetScale together to catch a sign that is lost or
 * counted twice. The position tests work under a moved and scaled parent, and the last test
 * spreads children over a depth range by height.
 */
#include <gtest/gtest.h>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "shell/util/TransformUtil.h"

namespace {

using engine::Vector3;
using Framework::TransformUtil;

// sprite and armature point at the component made by the latest Sprite() or ArmatureNode() call
// and are null before it. The scene holds the objects, so these pointers and the returned
// transforms must not be used once TearDown has cleared it.
class TransformUtilTest : public ::testing::Test {
protected:
    void TearDown() override { scene.Clear(); }
    engine::Transform& Plain() { return scene.CreateObject("Plain")->transform(); }
    engine::Transform& Sprite() {
        auto o = scene.CreateObject("Sprite");
        sprite = o->AddComponent<engine::SpriteRenderer>().Get();
        return o->transform();
    }
    engine::Transform& ArmatureNode() {
        auto o = scene.CreateObject("Armature");
        armature = o->AddComponent<engine::skeletal::Armature>().Get();
        return o->transform();
    }
    engine::Scene scene;
    engine::SpriteRenderer* sprite = nullptr;
    engine::skeletal::Armature* armature = nullptr;
};

TEST_F(TransformUtilTest, NegativeScaleOnASpriteBecomesItsFlips) {
    auto& t = Sprite();
    // The -2 is split into flipX and a stored 2. Were it stored as -2 as well, the image would be
    // mirrored twice and look unflipped.
    TransformUtil::SetScale(t, -2, 1, 1);
    EXPECT_TRUE(sprite->flipX());
    EXPECT_FALSE(sprite->flipY());
    EXPECT_EQ(t.localScale(), (Vector3{2, 1, 1}));
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-2, 1, 1}));
    // flipX is still set from the call above, so a positive x has to clear it actively. Only x and
    // y have flips, which is why z keeps its sign in localScale.
    TransformUtil::SetScale(t, 3, -4, -1);  // z is stored as given
    EXPECT_FALSE(sprite->flipX());
    EXPECT_TRUE(sprite->flipY());
    EXPECT_EQ(t.localScale(), (Vector3{3, 4, -1}));
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{3, -4, -1}));
}

TEST_F(TransformUtilTest, NegativeScaleOnAPlainNodeIsStoredAsItIs) {
    auto& t = Plain();
    TransformUtil::SetScale(t, -2, 1, 1);
    EXPECT_EQ(t.localScale(), (Vector3{-2, 1, 1}));
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-2, 1, 1}));
    // Without a component to hold a flip, reversing negates the stored value itself: -2 becomes 2.
    TransformUtil::ReverseScaleX(t);
    EXPECT_EQ(t.localScale(), (Vector3{2, 1, 1}));
    TransformUtil::ReverseScaleY(t);
    TransformUtil::ReverseScaleZ(t);
    EXPECT_EQ(t.localScale(), (Vector3{2, -1, -1}));
}

TEST_F(TransformUtilTest, TheArmatureIsLookedForFirst) {
    auto& t = ArmatureNode();
    // The node now carries both components, and only the armature may receive the flips; setting
    // both would make them disagree with the single size in localScale.
    auto* s = t.gameObject().AddComponent<engine::SpriteRenderer>().Get();
    TransformUtil::SetScale(t, -1, -2, 1);
    EXPECT_TRUE(armature->flipX());
    EXPECT_TRUE(armature->flipY());
    EXPECT_FALSE(s->flipX());
    EXPECT_FALSE(s->flipY());
    EXPECT_EQ(t.localScale(), (Vector3{1, 2, 1}));
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-1, -2, 1}));
    // The sprite's flags do not count while an armature is there.
    s->SetFlipX(true);
    // GetScale reads the flags afresh each time. localScale is still {1, 2, 1}, so with flipX
    // cleared x reads 1, while y stays -2 through the armature's flipY.
    armature->SetFlipX(false);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{1, -2, 1}));
}

TEST_F(TransformUtilTest, ReverseScaleTogglesTheFlipAndTwiceRestores) {
    auto& t = Sprite();
    TransformUtil::SetScale(t, 1.5f, 2, 1);
    // On a sprite, reversing changes only the flag; localScale must stay at 1.5, since a negated
    // value there would cancel the flip.
    TransformUtil::ReverseScaleX(t);
    EXPECT_TRUE(sprite->flipX());
    EXPECT_EQ(t.localScale(), (Vector3{1.5f, 2, 1}));
    TransformUtil::ReverseScaleX(t);
    EXPECT_FALSE(sprite->flipX());
    EXPECT_EQ(t.localScale(), (Vector3{1.5f, 2, 1}));
    TransformUtil::ReverseScaleY(t);
    EXPECT_TRUE(sprite->flipY());
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{1.5f, -2, 1}));
}

TEST_F(TransformUtilTest, MulScaleKeepsTheFlips) {
    auto& t = Sprite();
    TransformUtil::SetScale(t, -1, -1, 1);
    // The signed scale {-1, -1, 1} times 2 is {-2, -2, 2}, stored as sizes {2, 2, 2} with both
    // flips still set. z is multiplied too, unlike in MulScaleXY below.
    TransformUtil::MulScale(t, 2);
    EXPECT_TRUE(sprite->flipX());
    EXPECT_TRUE(sprite->flipY());
    EXPECT_EQ(t.localScale(), (Vector3{2, 2, 2}));
    TransformUtil::MulScaleXY(t, 0.5f);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-1, -1, 2}));
    // Starting from {-1, -1, 2}, the three calls give -1 * 3 = -3, -1 * 4 = -4 and 2 * 0.5 = 1,
    // each leaving the other axes alone.
    TransformUtil::MulScaleX(t, 3);
    TransformUtil::MulScaleY(t, 4);
    TransformUtil::MulScaleZ(t, 0.5f);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-3, -4, 1}));
    // A negative rate turns the flip over.
    TransformUtil::MulScaleX(t, -1);
    EXPECT_FALSE(sprite->flipX());
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{3, -4, 1}));
}

TEST_F(TransformUtilTest, SettingOneAxisKeepsTheFlipsOfTheOthers) {
    auto& t = Sprite();
    TransformUtil::SetScale(t, -2, -3, 1);
    // The other axes must be carried over with their signs. Taking them from localScale, which
    // holds {2, 3, 1} here, would clear both flips.
    TransformUtil::SetScaleZ(t, 5);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-2, -3, 5}));
    TransformUtil::SetScaleX(t, 4);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{4, -3, 5}));
    TransformUtil::SetScaleY(t, 6);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{4, 6, 5}));
    EXPECT_FALSE(sprite->flipY());
    TransformUtil::SetScaleXY(t, -1, -1);
    EXPECT_EQ(TransformUtil::GetScale(t), (Vector3{-1, -1, 5}));
    // The same rule on a plain node: the -1 in localScale survives a change of z.
    auto& p = Plain();
    TransformUtil::SetScaleXY(p, -1, 2);
    TransformUtil::SetScaleZ(p, 3);
    EXPECT_EQ(p.localScale(), (Vector3{-1, 2, 3}));
}

TEST_F(TransformUtilTest, WorldAndLocalPositionsUnderAMovedAndScaledParent) {
    auto parent = scene.CreateObject("Parent");
    parent->transform().SetLocalPosition({10, 20, 1});
    parent->transform().SetLocalScale({2, 2, 1});
    auto child = scene.CreateObject("Child", parent);
    auto& t = child->transform();
    // The position given is in world space, so the parent is undone to get the local one: (30 -
    // 10) / 2 = 10, (40 - 20) / 2 = 10 and (5 - 1) / 1 = 4.
    TransformUtil::SetPosition(t, 30, 40, 5);
    EXPECT_EQ(t.position(), (Vector3{30, 40, 5}));
    EXPECT_EQ(t.localPosition(), (Vector3{10, 10, 4}));
    TransformUtil::SetPositionXY(t, 12, 22);
    EXPECT_EQ(t.position(), (Vector3{12, 22, 5}));
    // Three calls in a row with one check at the end: an axis setter that disturbed an earlier
    // axis would show here.
    TransformUtil::SetPositionX(t, 14);
    TransformUtil::SetPositionY(t, 26);
    TransformUtil::SetPositionZ(t, 3);
    EXPECT_EQ(t.position(), (Vector3{14, 26, 3}));
    // Now the values are local and the world position follows from the parent: 10 + 2 * 1 = 12, 20
    // + 2 * 2 = 24 and 1 + 3 = 4.
    TransformUtil::SetLocalPosition(t, 1, 2, 3);
    EXPECT_EQ(t.position(), (Vector3{12, 24, 4}));
    TransformUtil::SetLocalPositionXY(t, 5, 6);
    EXPECT_EQ(t.localPosition(), (Vector3{5, 6, 3}));
    TransformUtil::SetLocalPositionX(t, 7);
    TransformUtil::SetLocalPositionY(t, 8);
    TransformUtil::SetLocalPositionZ(t, 9);
    EXPECT_EQ(t.localPosition(), (Vector3{7, 8, 9}));
}

TEST_F(TransformUtilTest, ReorderPositionZByYGivesTheHighestChildTheFirstDepth) {
    auto root = scene.CreateObject("Root");
    auto a = scene.CreateObject("A", root);
    auto b = scene.CreateObject("B", root);
    auto c = scene.CreateObject("C", root);
    a->transform().SetLocalPosition({1, 0, 7});
    b->transform().SetLocalPosition({2, 5, 7});
    c->transform().SetLocalPosition({3, 3, 7});
    // The children sort by falling y to b (5), c (3), a (0). The step is (30 - 0) / 3 = 10, giving
    // depths 0, 10 and 20, so the end value 30 itself is not reached. x and y stay as they were.
    TransformUtil::ReorderPositionZByY(root->transform(), 0, 30);
    EXPECT_EQ(b->transform().localPosition(), (Vector3{2, 5, 0}));
    EXPECT_EQ(c->transform().localPosition(), (Vector3{3, 3, 10}));
    EXPECT_EQ(a->transform().localPosition(), (Vector3{1, 0, 20}));
    // The sibling order is not changed.
    EXPECT_EQ(root->GetChild(0), a);

    // Equal heights keep their order: y = 1, 2, 1 sort to 2, 1 (the first), 1 (the third).
    auto r2 = scene.CreateObject("R2");
    auto p = scene.CreateObject("P", r2);
    auto q = scene.CreateObject("Q", r2);
    auto s = scene.CreateObject("S", r2);
    p->transform().SetLocalPosition({0, 1, 0});
    q->transform().SetLocalPosition({0, 2, 0});
    s->transform().SetLocalPosition({0, 1, 0});
    // The last argument is an end value, not a length: the step is (-20 - 10) / 3 = -10, giving
    // 10, 0 and -10. It also shows that the range may run downwards.
    TransformUtil::ReorderPositionZByY(r2->transform(), 10, -20);
    EXPECT_EQ(q->transform().localPosition().z, 10.0f);
    EXPECT_EQ(p->transform().localPosition().z, 0.0f);
    EXPECT_EQ(s->transform().localPosition().z, -10.0f);

    // No children: nothing happens.
    auto lone = scene.CreateObject("Lone");
    lone->transform().SetLocalPosition({1, 2, 3});
    // The node passed in only supplies the children; its own z of 3 must not be moved into the
    // range.
    TransformUtil::ReorderPositionZByY(lone->transform(), 0, 30);
    EXPECT_EQ(lone->transform().localPosition(), (Vector3{1, 2, 3}));
}

}  // namespace
