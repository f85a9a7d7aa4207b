// Armatures drawn in motion: an armature in the main camera's world half way through an
// animation (a bone turned, a slot faded), against an expected image and against pixels the
// timeline fixes; the binary skeleton form draws the same frame as the JSON form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/core/Json.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Screen.h"
#include "tests/support/ImageCompare.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using namespace engine;

std::string Golden(const std::string& name) { return std::string(QB_SOURCE_DIR) + "/tests/engine/render/golden/" + name + ".png"; }

// One skeleton unit is one pixel (0.01 units of the object, at 100 pixels a unit). The body, a
// red 40 x 40 square on the root, fades from alpha 1 to 0 over "wave" (1 s); the arm, a green
// 80 x 20 bar whose centre is 50 right of its bone, turns from 0° to -90° (up on screen: the
// skeleton's y points down).
const char* kWaver = R"({"name": "waver", "frameRate": 10, "armature": [{"name": "waver",
  "bone": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slot": [{"name": "body", "parent": "root"}, {"name": "arm", "parent": "arm"}],
  "skin": [{"slot": [{"name": "body", "display": [{"name": "red", "transform": {"scX": 10, "scY": 10}}]},
                     {"name": "arm", "display": [{"name": "green", "transform": {"x": 50, "scX": 20, "scY": 5}}]}]}],
  "animation": [{"name": "wave", "duration": 10, "playTimes": 0,
    "bone": [{"name": "arm", "rotateFrame": [{"duration": 10, "tweenEasing": 0, "rotate": 0}, {"duration": 0, "rotate": -90}]}],
    "slot": [{"name": "body", "colorFrame": [{"duration": 10, "tweenEasing": 0, "value": {"aM": 100}},
                                             {"duration": 0, "value": {"aM": 0}}]}]}]}]})";

class ArmatureDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(320, 180);
        target = std::make_unique<OffscreenTarget>(320, 180);
        drawer = std::make_unique<FrameRenderer>(target->renderer());
        rendertest::MakeGreyMainCamera(scene);
        world = std::make_unique<skeletal::World>(scene.CreateObject("Starter")->AddComponent<skeletal::EventDispatcher>());
        atlas = std::make_shared<skeletal::TextureAtlasData>();
        atlas->width = 8;
        atlas->height = 4;
        atlas->subTextures.push_back({"red", 0, 0, 4, 4});
        atlas->subTextures.push_back({"green", 4, 0, 4, 4});
        atlas->texture = std::make_shared<Texture2D>(8, 4, "waver");
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) atlas->texture->SetPixel(x, y, x < 4 ? 0xFF0000FFu : 0x00FF00FFu);
    }
    void TearDown() override {
        drawer.reset();
        target.reset();
        world.reset();
        scene.Clear();
        Screen::Reset();
    }
    Ref<skeletal::Armature> Make(const std::shared_ptr<skeletal::SkeletonData>& data, Vector3 at) {
        auto o = scene.CreateObject("Waver");
        o->transform().SetPosition(at);
        auto arm = o->AddComponent<skeletal::Armature>();
        arm->Setup(data);
        arm->SetTextureAtlases({atlas});
        return arm;
    }
    qbtest::RgbaImage Draw() {
        drawer->DrawFrame();
        return {target->width(), target->height(), target->Pixels()};
    }
    static std::array<int, 4> Px(const qbtest::RgbaImage& img, int x, int yFromBottom) { return img.At(x, img.height - 1 - yFromBottom); }

    Scene scene;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FrameRenderer> drawer;
    std::unique_ptr<skeletal::World> world;
    std::shared_ptr<skeletal::TextureAtlasData> atlas;
};

void ExpectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance, const std::string& where) {
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c << ": (" << got[0] << ", " << got[1] << ", "
                                                << got[2] << ", " << got[3] << ")";
}

TEST_F(ArmatureDrawTest, HalfWayThroughAnAnimationTheArmTurnedAndTheBodyFaded) {
    auto waver = Make(skeletal::SkeletonFile::Parse(std::string_view(kWaver)), {0, 0, 0});
    ASSERT_TRUE(waver->Play("wave"));
    auto img = Draw();
    ExpectNear(Px(img, 210, 90), {0, 255, 0, 255}, 1, "at the start the arm points right");
    ExpectNear(Px(img, 160, 90), {255, 0, 0, 255}, 1, "and the body is opaque");

    world->AdvanceTime(0.5f);  // the arm at -45°, the body at alpha 0.5
    img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("armature_mid_animation")));
    const float d = 50.0f * std::cos(3.14159265f / 4);
    ExpectNear(Px(img, static_cast<int>(160 + d), static_cast<int>(90 + d)), {0, 255, 0, 255}, 1, "the arm turned up by 45°");
    ExpectNear(Px(img, 210, 90), {128, 128, 128, 255}, 1, "no longer where it pointed");
    ExpectNear(Px(img, 160, 90), {191, 64, 64, 255}, 2, "the body half faded over the background");
    EXPECT_EQ(drawer->stats().armatureSlots, 2u);

    world->AdvanceTime(0.5f);  // a loop: the start again
    img = Draw();
    ExpectNear(Px(img, 210, 90), {0, 255, 0, 255}, 1, "the loop starts again");
}

TEST_F(ArmatureDrawTest, TheBinaryFormDrawsTheSameFrameAsTheJsonForm) {
    auto fromJson = Make(skeletal::SkeletonFile::Parse(std::string_view(kWaver)), {0, 0, 0});
    ASSERT_TRUE(fromJson->Play("wave"));
    world->AdvanceTime(0.3f);
    const auto jsonImage = Draw();
    fromJson->gameObject().SetActive(false);
    auto binary = skeletal::BinaryDataParser::Encode(ParseJson(std::string_view(kWaver)));
    auto fromBinary = Make(skeletal::SkeletonFile::Parse(binary), {0, 0, 0});
    ASSERT_TRUE(fromBinary->Play("wave"));
    world->AdvanceTime(0.3f);
    const auto binaryImage = Draw();
    EXPECT_EQ(drawer->stats().armatureSlots, 2u);
    EXPECT_EQ(binaryImage.pixels, jsonImage.pixels);
}

TEST_F(ArmatureDrawTest, AnArmatureBuiltByTheFactoryFromBinaryDataDrawsWithItsAtlases) {
    // As scripts build one: skeleton (here the binary form) and atlas registered under a name.
    skeletal::BaseFactory factory;
    factory.AddSkeletonData(skeletal::SkeletonFile::Parse(skeletal::BinaryDataParser::Encode(ParseJson(std::string_view(kWaver)))), "waver");
    factory.AddTextureAtlasData(atlas, "waver");
    auto built = factory.BuildArmatureComponent("", "waver", *scene.CreateObject("Built"));
    ASSERT_TRUE(built);
    ASSERT_EQ(built->textureAtlases().size(), 1u);
    ASSERT_TRUE(built->Play("wave"));
    world->AdvanceTime(0.5f);
    auto img = Draw();
    EXPECT_EQ(drawer->stats().armatureSlots, 2u);
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("armature_mid_animation"))) << "the same frame as the JSON form's";
}

}  // namespace
