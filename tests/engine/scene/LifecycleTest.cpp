/*
 * Checks when the scene calls component hooks, and in what order, as objects are created,
 * activated, disabled and destroyed. Recorder components append a line for each hook to a list
 * owned by the fixture, reached through a global pointer that is set only while a test runs. Tests
 * alternate between an action, such as running a frame, and Take, which returns the lines gathered
 * since the previous Take and empties the list. Destruction is checked both when deferred to
 * FlushDestroyed and when immediate, along with handles, component lookup and errors thrown by
 * hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Ref;
using engine::Scene;
using engine::SceneObject;

// Points at the running fixture's list and is null otherwise. Components are created by the scene
// and have no other route to the fixture.
std::vector<std::string>* g_calls = nullptr;

// Writes "<object>.<tag>.<hook>" for every hook the engine calls.
class Recorder : public engine::Component {
public:
    // The tag tells apart several recorders on one object, which the tests of order within an
    // object depend on.
    explicit Recorder(std::string tag = "R") : tag_(std::move(tag)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationFocus(bool f) override { Note(f ? "Focus" : "Blur"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }

private:
    // The null check matters at the end of a test: the fixture's scene is destroyed after TearDown
    // has cleared the pointer, and hooks can still run then.
    void Note(const char* hook) {
        if (g_calls) g_calls->push_back(name() + "." + tag_ + "." + hook);
    }
    std::string tag_;
};

class DerivedRecorder : public Recorder {
public:
    DerivedRecorder() : Recorder("D") {}
};

// Throws an engine error from Awake and a standard library exception from Update, so both kinds
// must be caught by whatever calls the hooks.
class Thrower : public engine::Component {
public:
    void Awake() override { throw engine::InvalidOperationError("no awake"); }
    void Update() override { throw std::runtime_error("bad update"); }
};

class SceneLifecycle : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override { g_calls = nullptr; }
    // Runs one frame in the order the tests rely on. Flushing comes last, so an object passed to
    // Destroy still gets its updates in that frame.
    void Frame() {
        scene.RunStart();
        scene.RunUpdate();
        scene.RunLateUpdate();
        scene.FlushDestroyed();
    }
    // Leaves the list empty, so each expectation covers only the calls made since the last one. It
    // is also called just to throw away setup noise.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    // Declared before the scene and therefore destroyed after it, as members are torn down in
    // reverse order.
    std::vector<std::string> calls;
    engine::LogCapture log;
    Scene scene;
};

using Calls = std::vector<std::string>;

TEST_F(SceneLifecycle, HooksRunInOrderAcrossFrames) {
    auto a = scene.CreateObject("a");
    a->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent itself. Start waits for the next RunStart and
    // does not repeat in the second frame.
    EXPECT_EQ(Take(), (Calls{"a.R.Awake", "a.R.OnEnable"}));
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.R.Start", "a.R.Update", "a.R.LateUpdate"}));
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.R.Update", "a.R.LateUpdate"}));
    scene.BroadcastApplicationFocus(false);
    scene.BroadcastApplicationPause(true);
    EXPECT_EQ(Take(), (Calls{"a.R.Blur", "a.R.Pause"}));
}

TEST_F(SceneLifecycle, InactiveObjectDefersAwakeUntilActivated) {
    auto root = scene.CreateObject("root");
    root->SetActive(false);
    auto child = scene.CreateObject("child", root);
    child->AddComponent<Recorder>();
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    Frame();
    EXPECT_TRUE(Take().empty());
    // Activating the root reaches the child, whose own flag was set all along, and runs the
    // postponed Awake and OnEnable at once rather than in the next frame.
    root->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"child.R.Awake", "child.R.OnEnable"}));
    Frame();
    EXPECT_EQ(Take(), (Calls{"child.R.Start", "child.R.Update", "child.R.LateUpdate"}));
    root->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"child.R.OnDisable"}));
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(SceneLifecycle, DisabledComponentWaitsForStartAndSkipsUpdates) {
    auto a = scene.CreateObject("a");
    auto r = a->AddComponent<Recorder>();
    r->SetEnabled(false);
    // Drops the calls made while adding and disabling the component, so the next check sees only
    // the frame.
    Take();
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(r->HasStarted());
    r->SetEnabled(true);
    Frame();
    // OnEnable comes from SetEnabled, before the frame. Start was held back while the component
    // was disabled and so runs only now.
    EXPECT_EQ(Take(), (Calls{"a.R.OnEnable", "a.R.Start", "a.R.Update", "a.R.LateUpdate"}));
}

TEST_F(SceneLifecycle, DestroyIsDeferredAndGoesDeepestFirst) {
    auto root = scene.CreateObject("root");
    auto mid = scene.CreateObject("mid", root);
    auto leaf = scene.CreateObject("leaf", mid);
    root->AddComponent<Recorder>("x");
    root->AddComponent<Recorder>("y");
    leaf->AddComponent<Recorder>();
    Ref<Recorder> leafRec = leaf->GetComponent<Recorder>();
    Frame();
    Take();
    std::vector<std::string> destroyedEvents;
    // Subscribed on root and leaf but not on mid, which is why the expected event list has two
    // names although three objects go away.
    engine::Event<SceneObject&>::Handler onDestroyed([&](SceneObject& o) { destroyedEvents.push_back(o.name()); });
    root->destroyed() += onDestroyed;
    leaf->destroyed() += onDestroyed;

    Scene::Destroy(root);
    EXPECT_TRUE(root.IsAlive()) << "deferred to the end of the frame";
    scene.RunUpdate();
    // Objects waiting to be destroyed are still updated, parents before children and components in
    // the order they were added.
    EXPECT_EQ(Take(), (Calls{"root.x.Update", "root.y.Update", "leaf.R.Update"}));
    scene.FlushDestroyed();
    // Every OnDisable in the subtree comes before the first OnDestroy. Each pass goes from the
    // leaf up and, within one object, from the last added component to the first, hence y before
    // x.
    EXPECT_EQ(Take(), (Calls{"leaf.R.OnDisable", "root.y.OnDisable", "root.x.OnDisable", "leaf.R.OnDestroy",
                             "root.y.OnDestroy", "root.x.OnDestroy"}));
    EXPECT_EQ(destroyedEvents, (std::vector<std::string>{"leaf", "root"}));
    for (const Ref<SceneObject>& o : {root, mid, leaf}) {
        EXPECT_FALSE(o.IsAlive());
        EXPECT_TRUE(o == nullptr);
        EXPECT_THROW(o->name(), engine::NullReferenceError);
    }
    EXPECT_FALSE(leafRec.IsAlive());
    EXPECT_EQ(scene.rootCount(), 0u);
    EXPECT_EQ(scene.objectCount(), 0u);
    EXPECT_FALSE(scene.Find("root").IsAlive());
}

TEST_F(SceneLifecycle, DestroyingAChildDetachesItAndComponentDestroyKeepsTheObject) {
    auto root = scene.CreateObject("root");
    auto a = scene.CreateObject("a", root);
    auto b = scene.CreateObject("b", root);
    Scene::DestroyImmediate(a);
    // The parent's child list shrinks at once, without waiting for a flush.
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_FALSE(root->Find("a").IsAlive());

    auto rec = b->AddComponent<Recorder>();
    Take();
    // Passing a component handle removes just that component. It still gets Start and its updates
    // in this frame, and the flush then disables and destroys it.
    Scene::Destroy(Ref<engine::Component>(rec));
    Frame();
    EXPECT_EQ(Take(), (Calls{"b.R.Start", "b.R.Update", "b.R.LateUpdate", "b.R.OnDisable", "b.R.OnDestroy"}));
    EXPECT_FALSE(rec.IsAlive());
    EXPECT_TRUE(b.IsAlive());
    EXPECT_FALSE(b->GetComponent<Recorder>().IsAlive());
    // An object cannot lose its transform, so the request is refused with an error.
    EXPECT_THROW(Scene::Destroy(Ref<engine::Component>(&b->transform())), engine::InvalidOperationError);
}

TEST_F(SceneLifecycle, ComponentThatDestroysItsOwnObjectImmediatelyStaysSafe) {
    class SelfDestroyer : public engine::Component {
    public:
        void Update() override {
            Scene::DestroyImmediate(Ref<SceneObject>(&gameObject()));
            // Still valid memory for the rest of the frame, but reads as destroyed.
            seenDestroyed = IsDestroyed() && gameObject().IsDestroyed();
        }
        bool seenDestroyed = false;
    };
    auto a = scene.CreateObject("a");
    auto c = a->AddComponent<SelfDestroyer>();
    // The raw pointer is taken while the handle is still live, because afterwards the handle reads
    // as absent. It may be used only until FlushDestroyed, so seenDestroyed is read before that
    // call.
    SelfDestroyer* raw = c.Get();
    scene.RunStart();
    scene.RunUpdate();
    EXPECT_TRUE(raw->seenDestroyed);
    EXPECT_FALSE(c.IsAlive());
    scene.FlushDestroyed();
}

TEST_F(SceneLifecycle, ErrorsInHooksAreLoggedAndDoNotStopOthers) {
    auto a = scene.CreateObject("a");
    a->AddComponent<Thrower>();
    a->AddComponent<Recorder>();
    // The error from Awake is logged and does not escape AddComponent, so the test can go on to
    // add the recorder.
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "InvalidOperationException: no awake"));
    Take();
    Frame();
    // Thrower was added first, so its Update fails before the recorder's turn, yet the recorder
    // still gets all its hooks.
    EXPECT_EQ(Take(), (Calls{"a.R.Start", "a.R.Update", "a.R.LateUpdate"}));
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "bad update"));
}

TEST_F(SceneLifecycle, GetComponentFindsDerivedTypesInOrderAndInChildren) {
    auto root = scene.CreateObject("root");
    auto hidden = scene.CreateObject("hidden", root);
    auto shown = scene.CreateObject("shown", root);
    hidden->SetActive(false);
    auto d = hidden->AddComponent<DerivedRecorder>();
    auto r = shown->AddComponent<Recorder>();
    // GetComponent looks at the object itself and not below it, so the root finds nothing even
    // though both children have a match.
    EXPECT_FALSE(root->GetComponent<Recorder>().IsAlive());
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r) << "inactive objects are skipped";
    // Once inactive objects are included, the hidden child wins because it is the earlier sibling.
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), Ref<Recorder>(d));
    EXPECT_EQ(hidden->GetComponent<Recorder>(), Ref<Recorder>(d)) << "a derived type counts";
    EXPECT_FALSE(shown->GetComponent<DerivedRecorder>().IsAlive());
    shown->AddComponent<DerivedRecorder>();
    EXPECT_EQ(shown->GetComponents<Recorder>().size(), 2u);
    EXPECT_EQ(shown->GetComponents<DerivedRecorder>().size(), 1u);
    // The upward search begins at the object itself, so it returns shown's own transform and not
    // the root's.
    EXPECT_EQ(shown->GetComponentInParent<engine::Transform>(), Ref<engine::Transform>(&shown->transform()));
    // As narrows a base handle to the component's real type and gives an empty handle when the
    // type does not fit.
    EXPECT_EQ(Ref<engine::Component>(r).As<Recorder>(), r);
    EXPECT_FALSE(Ref<engine::Component>(r).As<DerivedRecorder>().IsAlive());
}

TEST_F(SceneLifecycle, SceneDestructionRunsDestroyHooks) {
    {
        Scene local;
        auto o = local.CreateObject("o");
        o->AddComponent<Recorder>();
        Take();
    }
    EXPECT_EQ(Take(), (Calls{"o.R.OnDisable", "o.R.OnDestroy"}));
}

}  // namespace
