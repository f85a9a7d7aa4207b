// Animations on screen: the pose an armature shows at chosen times of an animation, against
// values worked out by hand from its timelines; holds and tweens, easing, the short way round,
// displays and colours of slots, loops closing, cross-fades, and the binary form giving the
// same poses as the JSON form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"

namespace engine::skeletal {
namespace {

// 10 frames a second. "swing" (2 s, for ever): the arm moves from its setup place (10, 0) by
// (0, 0) → (20, -10) in the first second and back in the second (the last key tweens to the
// first); it turns 0° → 90° in the first second and holds 90° in the second; the eye shows
// nothing from 1.5 s; the eye fades to half alpha over the first second.
// "rest" (1 s): the arm moved by (0, 40) held. "turn": 170° → -170° (the short way, by 20°).
const char* kDoll = R"({"name": "doll", "frameRate": 10, "armature": [{"name": "doll",
  "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "transform": {"x": 10}},
           {"name": "hand", "parent": "arm", "transform": {"x": 10}}],
  "slot": [{"name": "eye", "parent": "root"}, {"name": "hand", "parent": "hand", "displayIndex": 1}],
  "skin": [{"slot": [{"name": "eye", "display": [{"name": "eye"}]},
                     {"name": "hand", "display": [{"name": "open"}, {"name": "fist"}]}]}],
  "animation": [
    {"name": "swing", "duration": 20, "playTimes": 0,
     "bone": [{"name": "arm",
               "translateFrame": [{"duration": 10, "tweenEasing": 0, "x": 0, "y": 0},
                                  {"duration": 10, "tweenEasing": 0, "x": 20, "y": -10}],
               "rotateFrame": [{"duration": 10, "tweenEasing": 0, "rotate": 0}, {"duration": 10, "rotate": 90}]}],
     "slot": [{"name": "eye", "displayFrame": [{"duration": 15, "value": 0}, {"duration": 5, "value": -1}],
               "colorFrame": [{"duration": 10, "tweenEasing": 0, "value": {"aM": 100}},
                              {"duration": 10, "value": {"aM": 50}}]}]},
    {"name": "rest", "duration": 10, "playTimes": 1, "fadeInTime": 0.4,
     "bone": [{"name": "arm", "translateFrame": [{"duration": 10, "x": 0, "y": 40}]}],
     "slot": [{"name": "hand", "displayFrame": [{"duration": 10, "value": 0}]}]},
    {"name": "turn", "duration": 10,
     "bone": [{"name": "arm", "rotateFrame": [{"duration": 10, "tweenEasing": 0, "rotate": 170}, {"duration": 0, "rotate": -170}]}]},
    {"name": "eased", "duration": 10,
     "bone": [{"name": "arm", "translateFrame": [{"duration": 8, "tweenEasing": 1, "x": 0}, {"duration": 2, "x": 80}]}]}]}]})";

constexpr float kEps = 1e-3f;

class ArmatureAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = scene_.CreateObject("Starter");
        world_ = std::make_unique<World>(host->AddComponent<EventDispatcher>());
    }
    Ref<Armature> Make(const std::shared_ptr<SkeletonData>& data) {
        auto obj = scene_.CreateObject("Doll");
        auto arm = obj->AddComponent<Armature>();
        arm->Setup(data);
        return arm;
    }
    static const SkeletonData::Transform2D& Bone(const Armature& a, const char* name) {
        return a.pose().bones.at(static_cast<std::size_t>(a.BoneIndex(name)));
    }
    Scene scene_;
    std::unique_ptr<World> world_;
};

TEST_F(ArmatureAnimationTest, BonesAtChosenTimesMatchTheTimelineWorkedOutByHand) {
    auto doll = Make(SkeletonFile::Parse(std::string_view(kDoll)));
    ASSERT_TRUE(doll->Play("swing"));
    struct Case {
        float at;  // seconds into the animation
        float x, y, rotation;
        int eye;
        float eyeAlpha;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0.0f, 0.0f, 0, 1.0f},
        {0.5f, 20.0f, -5.0f, 45.0f, 0, 0.75f},   // half way through the first keys
        {1.0f, 30.0f, -10.0f, 90.0f, 0, 0.5f},  // the second keys
        {1.5f, 20.0f, -5.0f, 90.0f, -1, 0.5f},  // the move tweens back to the first key; rotation holds
        {1.9f, 12.0f, -1.0f, 90.0f, -1, 0.5f},
        {2.25f, 15.0f, -2.5f, 22.5f, 0, 0.875f},  // the loop started again
    };
    float now = 0.0f;
    for (const Case& c : cases) {
        world_->AdvanceTime(c.at - now);
        now = c.at;
        const auto& arm = Bone(*doll, "arm");
        EXPECT_NEAR(arm.x, c.x, kEps) << "at " << c.at;
        EXPECT_NEAR(arm.y, c.y, kEps) << "at " << c.at;
        EXPECT_NEAR(arm.skY, c.rotation, kEps) << "at " << c.at;
        EXPECT_NEAR(arm.skX, c.rotation, kEps) << "at " << c.at;
        EXPECT_EQ(doll->pose().displayIndex[0], c.eye) << "at " << c.at;
        EXPECT_NEAR(doll->pose().color[0][3], c.eyeAlpha, kEps) << "at " << c.at;
        EXPECT_EQ(doll->pose().displayIndex[1], 1) << "the hand keeps its setup display";
    }
    // The hand, 10 along the arm: at 0.5 s the arm stands at (20, -5) turned 45°.
    doll->GotoAndStopByTime("swing", 0.5f);
    const Transform::Matrix& hand = doll->boneMatrices().at(2);
    EXPECT_NEAR(hand.tx, 20.0f + 10.0f * std::cos(3.14159265f / 4), kEps);
    EXPECT_NEAR(hand.ty, -5.0f + 10.0f * std::sin(3.14159265f / 4), kEps);
    EXPECT_FALSE(doll->isPlaying());
    world_->AdvanceTime(1.0f);
    EXPECT_NEAR(Bone(*doll, "arm").x, 20.0f, kEps) << "a stopped armature keeps its pose";
}

TEST_F(ArmatureAnimationTest, TurnsTheShortWayEasesAndHoldsTheLastKeyWhenComplete) {
    auto doll = Make(SkeletonFile::Parse(std::string_view(kDoll)));
    ASSERT_TRUE(doll->Play("turn", 1));
    world_->AdvanceTime(0.5f);
    EXPECT_NEAR(std::fabs(Bone(*doll, "arm").skY), 180.0f, kEps) << "170° to -170° passes 180°, not 0°";
    world_->AdvanceTime(0.25f);
    EXPECT_NEAR(Bone(*doll, "arm").skY, 185.0f, kEps);
    world_->AdvanceTime(1.0f);
    EXPECT_TRUE(doll->isCompleted());
    EXPECT_NEAR(Bone(*doll, "arm").skY, -170.0f, kEps) << "a finished play-through shows its end";

    // tweenEasing 1: the ease-in-out curve, 0.5 (1 - cos(pi p)); at a quarter of the key
    // (p = 0.25) that is 0.1464 of the way.
    ASSERT_TRUE(doll->Play("eased"));
    world_->AdvanceTime(0.2f);
    EXPECT_NEAR(Bone(*doll, "arm").x, 10.0f + 80.0f * 0.5f * (1.0f - std::cos(3.14159265f * 0.25f)), kEps);
}

TEST_F(ArmatureAnimationTest, FadeInBlendsFromTheMovingAnimationIntoTheNewOne) {
    auto doll = Make(SkeletonFile::Parse(std::string_view(kDoll)));
    ASSERT_TRUE(doll->Play("swing"));
    world_->AdvanceTime(0.5f);                  // arm at (20, -5), 45°
    ASSERT_TRUE(doll->FadeIn("rest", 0.5f, 1));  // rest: the arm at (10, 40), 0°
    EXPECT_TRUE(doll->isFading());
    EXPECT_EQ(doll->lastAnimationName(), "rest");
    EXPECT_NEAR(Bone(*doll, "arm").x, 20.0f, kEps) << "a fade starts from the pose of the moment";
    world_->AdvanceTime(0.25f);
    // Half way: swing has moved on to 0.75 s (arm at (25, -7.5), 67.5°), rest holds.
    EXPECT_NEAR(Bone(*doll, "arm").x, (25.0f + 10.0f) / 2, kEps);
    EXPECT_NEAR(Bone(*doll, "arm").y, (-7.5f + 40.0f) / 2, kEps);
    EXPECT_NEAR(Bone(*doll, "arm").skY, 67.5f / 2, kEps);
    EXPECT_EQ(doll->pose().displayIndex[1], 0) << "displays switch at half way";
    world_->AdvanceTime(0.3f);
    EXPECT_FALSE(doll->isFading());
    EXPECT_NEAR(Bone(*doll, "arm").y, 40.0f, kEps);
    // The animation's own fade time (0.4 s) when none is given.
    ASSERT_TRUE(doll->Play("swing"));
    ASSERT_TRUE(doll->FadeIn("rest"));
    world_->AdvanceTime(0.2f);
    EXPECT_TRUE(doll->isFading());
    world_->AdvanceTime(0.2f);
    EXPECT_FALSE(doll->isFading());
}

TEST_F(ArmatureAnimationTest, AMissingAnimationWarnsNamingTheArmatureAndKeepsWhatPlays) {
    auto doll = Make(SkeletonFile::Parse(std::string_view(kDoll)));
    ASSERT_TRUE(doll->Play("swing"));
    LogCapture log;
    EXPECT_FALSE(doll->Play("dance"));
    EXPECT_FALSE(doll->FadeIn("dance", 0.2f));
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
    EXPECT_EQ(log.Lines()[0].text, "armature \"doll\" on \"Doll\": no animation \"dance\"");
    EXPECT_TRUE(doll->isPlaying());
    EXPECT_EQ(doll->lastAnimationName(), "swing");
}

TEST_F(ArmatureAnimationTest, TheBinaryFormPosesAsTheJsonForm) {
    auto fromJson = Make(SkeletonFile::Parse(std::string_view(kDoll)));
    auto fromBinary = Make(SkeletonFile::Parse(BinaryDataParser::Encode(ParseJson(std::string_view(kDoll)))));
    ASSERT_TRUE(fromJson->Play("swing"));
    ASSERT_TRUE(fromBinary->Play("swing"));
    for (int i = 0; i < 12; ++i) {
        world_->AdvanceTime(0.21f);
        ASSERT_EQ(fromJson->boneMatrices().size(), fromBinary->boneMatrices().size());
        for (std::size_t b = 0; b < fromJson->boneMatrices().size(); ++b) {
            EXPECT_NEAR(fromJson->boneMatrices()[b].tx, fromBinary->boneMatrices()[b].tx, kEps);
            EXPECT_NEAR(fromJson->boneMatrices()[b].ty, fromBinary->boneMatrices()[b].ty, kEps);
            EXPECT_NEAR(fromJson->boneMatrices()[b].a, fromBinary->boneMatrices()[b].a, kEps);
        }
        EXPECT_EQ(fromJson->pose().displayIndex, fromBinary->pose().displayIndex);
    }
}

TEST(ArmatureTimelineParseTest, BadTimelinesAreRefusedNamingWhere) {
    struct Case {
        const char* animation;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"name": "a", "bone": [{"name": "tail", "translateFrame": []}]})", "the bone \"tail\" is not one of the armature's"},
        {R"({"name": "a", "slot": [{"name": "wing", "displayFrame": []}]})", "the slot \"wing\" is not one of the armature's"},
        {R"({"name": "a", "bone": [{"name": "b", "rotateFrame": [{"duration": -1}]}]})", "\"duration\" must be a whole number"},
        {R"({"name": "a", "bone": [{"name": "b", "scaleFrame": {"x": 1}}]})", "\"scaleFrame\" must be a list"},
        {R"({"name": "a", "bone": [{"name": "b", "translateFrame": [{"tweenEasing": "fast"}]}]})", "\"tweenEasing\" must be a number"},
        {R"({"name": "a", "slot": [{"name": "s", "displayFrame": [{"value": -2}]}]})", "\"value\" must be a whole number of at least -1"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"name": "x", "armature": [{"name": "x", "bone": [{"name": "b"}],
            "slot": [{"name": "s", "parent": "b"}], "animation": [)") + c.animation + "]}]}";
        try {
            SkeletonFile::Parse(std::string_view(text));
            ADD_FAILURE() << "accepted: " << c.animation;
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("animation[0]"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace engine::skeletal
