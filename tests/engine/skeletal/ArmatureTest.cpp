// The armature component on the world clock, its events, the factory registry and building
// armatures from object templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"

namespace engine::skeletal {
namespace {

// 10 frames per second: "wave" lasts 1 s and plays twice, "loop" lasts 0.5 s for ever.
const char* kBird = R"({"name": "Bird", "frameRate": 10, "armature": [{"name": "Bird", "animation": [
    {"name": "wave", "duration": 10, "playTimes": 2}, {"name": "loop", "duration": 5, "playTimes": 0},
    {"name": "blink", "duration": 0}]}]})";

// Turns each event into "type:animation", so a test can compare order and content with one vector.
// The listener is bound to this recorder's address, so the recorder must stay in place and alive
// while the armature can raise events.
class Recorder {
public:
    void On(const std::string& type, const EventObject& e) { events.push_back(type + ":" + e.animationName); }
    EventDispatcher::Listener listener() { return EventDispatcher::Listener::Bind<&Recorder::On>(this); }
    void Listen(Armature& a) {
        for (const char* t : {EventObject::kStart, EventObject::kLoopComplete, EventObject::kComplete}) a.AddEventListener(t, listener());
    }
    std::vector<std::string> events;
};

class ArmatureTest : public ::testing::Test {
protected:
    // The world exists before any armature is built. Build does not pass it on, yet the armatures
    // must turn up on its clock. The skeleton is registered here so that Build can find it by
    // name.
    void SetUp() override {
        auto host = scene_.CreateObject("Starter");
        world_ = std::make_unique<World>(host->AddComponent<EventDispatcher>());
        factory_.AddSkeletonData(SkeletonFile::Parse(std::string_view(kBird)));
    }
    // The name is just that of the scene object; skeleton and armature are "Bird" each time.
    Ref<Armature> Build(const std::string& name = "bird") {
        auto obj = scene_.CreateObject(name);
        return factory_.BuildArmatureComponent("Bird", "Bird", *obj);
    }
    // Reverse destruction takes down the factory and the world before the scene in which the
    // world's host object was created.
    Scene scene_;
    std::unique_ptr<World> world_;
    BaseFactory factory_;
};

// Follows two loops of one second each across step borders, checking events and state after every
// step.
TEST_F(ArmatureTest, PlaysTimesRaisingLoopCompleteThenComplete) {
    auto bird = Build();
    ASSERT_TRUE(bird);
    EXPECT_TRUE(world_->clock().Contains(bird.Get()));
    Recorder rec;
    rec.Listen(*bird);
    ASSERT_TRUE(bird->Play("wave"));
    EXPECT_EQ(bird->playTimes(), 2);

    struct Step {
        float dt;
        std::vector<std::string> events;
        bool completed;
    };
    // Time adds up to 0.5, 1.0, 1.75, 2.25 and 7.25 s. Loop ends lie at 1.0 and 2.0, so the second
    // and fourth steps raise loopComplete. The last loop raises it too, just before complete. The
    // start event comes with the first advance, not from Play itself.
    const Step steps[] = {
        {0.5f, {"start:wave"}, false},
        {0.5f, {"loopComplete:wave"}, false},
        {0.75f, {}, false},
        {0.5f, {"loopComplete:wave", "complete:wave"}, true},
        {5.0f, {}, true},  // nothing more once completed
    };
    for (const auto& s : steps) {
        // Cleared before each advance, so a step is compared with its own events alone.
        rec.events.clear();
        world_->AdvanceTime(s.dt);
        EXPECT_EQ(rec.events, s.events) << "after " << s.dt;
        EXPECT_EQ(bird->isCompleted(), s.completed);
    }
    EXPECT_FALSE(bird->isPlaying());
    EXPECT_EQ(bird->currentPlayTimes(), 2);
    EXPECT_EQ(bird->lastAnimationName(), "wave");
}

// 1.3 s over a 0.5 s loop is two full loops with 0.3 s left over. Both loops are counted, but a
// single loopComplete is raised for the whole step.
TEST_F(ArmatureTest, OneBigStepEndsSeveralLoopsWithOneEvent) {
    auto bird = Build();
    Recorder rec;
    rec.Listen(*bird);
    bird->Play("loop");  // for ever
    world_->AdvanceTime(1.3f);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:loop", "loopComplete:loop"}));
    EXPECT_EQ(bird->currentPlayTimes(), 2);
    EXPECT_NEAR(bird->currentTime(), 0.3f, 1e-4);
    EXPECT_FALSE(bird->isCompleted());

    // An explicit count overrides the animation's; a frameless animation ends at once.
    rec.events.clear();
    bird->Play("loop", 1);
    world_->AdvanceTime(10.0f);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:loop", "loopComplete:loop", "complete:loop"}));
    rec.events.clear();
    bird->Play("blink");
    // Play alone raises nothing; the events come from the clock, so even a zero step is needed to
    // start and finish the frameless animation.
    world_->AdvanceTime(0.0f);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:blink", "loopComplete:blink", "complete:blink"}));
    EXPECT_TRUE(bird->isCompleted());
}

// The scales multiply: a step of 0.4 at clock scale 0.5 moves the clock and a by 0.2, and b, with
// its own scale of 2, by 0.4. The second step brings b to 0.8 while a is held.
TEST_F(ArmatureTest, ClockScaleInactiveObjectsAndDestroyedArmatures) {
    auto a = Build("a");
    auto b = Build("b");
    a->Play("wave");
    b->Play("wave");
    world_->clock().SetTimeScale(0.5f);
    b->SetTimeScale(2.0f);
    world_->AdvanceTime(0.4f);
    EXPECT_FLOAT_EQ(a->currentTime(), 0.2f);
    EXPECT_FLOAT_EQ(b->currentTime(), 0.4f);
    EXPECT_FLOAT_EQ(world_->clock().time(), 0.2f);

    a->gameObject().SetActive(false);
    world_->AdvanceTime(0.4f);
    EXPECT_FLOAT_EQ(a->currentTime(), 0.2f);  // inactive: held
    EXPECT_FLOAT_EQ(b->currentTime(), 0.8f);

    // The Ref reads as null once its object is destroyed. The clock's count of 1 is the inactive
    // armature, which stays registered, and the last advance must run without touching the
    // destroyed one.
    Scene::DestroyImmediate(Ref<SceneObject>(&b->gameObject()));
    EXPECT_FALSE(b);
    EXPECT_EQ(world_->clock().count(), 1u);
    world_->AdvanceTime(0.4f);
}

TEST_F(ArmatureTest, AListenerMayPlayAgainFromCompleteAndBadNamesAreRefused) {
    auto bird = Build();
    // Starts "loop" the first time "wave" completes. It calls Play while the armature is still
    // raising the event, so the code after the dispatch must not overwrite the new playback state.
    struct Replayer {
        Armature* target;
        int replays = 0;
        void On(const std::string&, const EventObject& e) {
            if (e.animationName == "wave" && replays++ == 0) target->Play("loop");
        }
    } replayer{bird.Get()};
    bird->AddEventListener(EventObject::kComplete, EventDispatcher::Listener::Bind<&Replayer::On>(&replayer));
    // The same listener twice is registered once.
    bird->AddEventListener(EventObject::kComplete, EventDispatcher::Listener::Bind<&Replayer::On>(&replayer));
    // A count of 1 replaces the two plays in the data, so one second is enough to complete. Had
    // the listener been registered twice, replays would be 2.
    bird->Play("wave", 1);
    world_->AdvanceTime(1.0f);
    EXPECT_EQ(replayer.replays, 1);
    EXPECT_EQ(bird->lastAnimationName(), "loop");
    EXPECT_TRUE(bird->isPlaying());
    EXPECT_FALSE(bird->isCompleted());

    // The two calls refuse differently: Play logs the unknown name, returns false and leaves the
    // current animation running, whereas Setup throws for an unknown armature or null data.
    LogCapture log;
    EXPECT_FALSE(bird->Play("fly"));
    EXPECT_TRUE(log.ContainsText("\"fly\""));
    EXPECT_EQ(bird->lastAnimationName(), "loop");  // unchanged
    EXPECT_THROW(bird->Setup(bird->skeletonData(), "Fish"), KeyNotFoundError);
    EXPECT_THROW(bird->Setup(nullptr), ArgumentError);
}

TEST_F(ArmatureTest, FactoryRegistryKeepsOneSkeletonPerNameAndAtlasLists) {
    auto first = factory_.GetSkeletonData("Bird");
    ASSERT_TRUE(first);
    LogCapture log;
    // Parsing again gives a different object under the same name. It is refused and the first one
    // stays, while adding the identical pointer, or using another name, succeeds.
    EXPECT_FALSE(factory_.AddSkeletonData(SkeletonFile::Parse(std::string_view(kBird))));
    EXPECT_TRUE(log.ContainsText("already registered"));
    EXPECT_EQ(factory_.GetSkeletonData("Bird"), first);
    EXPECT_TRUE(factory_.AddSkeletonData(first));  // the same data again is fine
    EXPECT_TRUE(factory_.AddSkeletonData(SkeletonFile::Parse(std::string_view(kBird)), "Bird2"));

    auto a1 = std::make_shared<TextureAtlasData>();
    auto a2 = std::make_shared<TextureAtlasData>();
    // One name can hold several atlases. They stay in the order they were added, and the repeated
    // a1 is not listed a second time.
    factory_.AddTextureAtlasData(a1, "Bird");
    factory_.AddTextureAtlasData(a2, "Bird");
    factory_.AddTextureAtlasData(a1, "Bird");
    ASSERT_TRUE(factory_.GetTextureAtlasData("Bird"));
    EXPECT_EQ(*factory_.GetTextureAtlasData("Bird"), (std::vector<std::shared_ptr<TextureAtlasData>>{a1, a2}));
    EXPECT_EQ(factory_.GetTextureAtlasData("Fish"), nullptr);

    auto obj = scene_.CreateObject("x");
    // Either name being unknown gives an empty Ref rather than an exception.
    EXPECT_FALSE(factory_.BuildArmatureComponent("Bird", "Fish", *obj));
    EXPECT_FALSE(factory_.BuildArmatureComponent("Fish", "Bird", *obj));

    factory_.RemoveSkeletonData("Bird2");
    EXPECT_EQ(factory_.GetSkeletonData("Bird2"), nullptr);
    // Clear(true) also disposes the data itself: "first" still owns the object but finds its
    // armature list emptied. Code that keeps skeleton data across such a call must expect that.
    factory_.Clear(true);
    EXPECT_EQ(factory_.GetSkeletonData("Bird"), nullptr);
    EXPECT_TRUE(first->armatures.empty());  // disposed
    EXPECT_EQ(factory_.GetTextureAtlasData("Bird"), nullptr);
}

TEST_F(ArmatureTest, TemplatesBuildArmaturesFromTheirSkeletalData) {
    Armature::RegisterTemplateFactory(factory_);
    auto data = std::make_shared<SkeletalDataAsset>("Assets/Anim/Fish.skel.json");
    data->dataName = "Fish";
    data->skeletonFile = std::make_shared<TextAsset>(
        std::string(R"({"name": "Fish", "armature": [{"name": "Fish", "animation": [{"name": "swim", "duration": 12, "playTimes": 0}]}]})"),
        "Assets/Anim/Fish_ske.json");
    // The template refers to its data by asset path. Fish gets a reference below, while the path
    // used by Ghost stays unresolved on purpose.
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Pond", "children": [
        {"name": "Fish", "components": [{"type": "Armature", "data": {"asset": "Assets/Anim/Fish.skel.json"}, "animation": "swim"}]},
        {"name": "Ghost", "components": [{"type": "Armature", "data": {"asset": "Assets/Anim/None.skel.json"}}]}]}})",
                                     "Assets/Pond.prefab");
    tpl->SetReference("Assets/Anim/Fish.skel.json", data);
    // Two components name skeletal data, but the list has one entry, because the unresolved path
    // is left out.
    EXPECT_EQ(tpl->GetSkeletalDataAssets(), std::vector<std::shared_ptr<SkeletalDataAsset>>{data});

    LogCapture log;
    // The unresolved path is logged and does not stop the build: Ghost still exists as an object,
    // and Fish is already playing the animation named in the template.
    auto pond = tpl->Instantiate();
    auto fish = pond->Find("Fish")->GetComponent<Armature>();
    ASSERT_TRUE(fish);
    EXPECT_EQ(fish->armatureName(), "Fish");
    EXPECT_TRUE(fish->isPlaying());
    EXPECT_EQ(fish->lastAnimationName(), "swim");
    EXPECT_TRUE(world_->clock().Contains(fish.Get()));
    EXPECT_TRUE(factory_.GetSkeletonData("Fish"));  // parsed once and registered
    EXPECT_TRUE(log.ContainsText("Assets/Anim/None.skel.json"));
    EXPECT_TRUE(pond->Find("Ghost"));

    world_->AdvanceTime(1.3f);  // 12 frames at the default 24 per second: 0.5 s a loop
    EXPECT_EQ(fish->currentPlayTimes(), 2);
    // The registration is reached through static calls and is tied to factory_, which dies with
    // this test, so it is taken back here before other tests can use it.
    TemplateComponents::Unregister(ObjectTemplate::kArmatureType);
}

}  // namespace
}  // namespace engine::skeletal
