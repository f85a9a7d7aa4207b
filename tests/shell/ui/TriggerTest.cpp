// The pointer triggers on real canvases with the engine's event system, the frame loop on the
// simulated clock and listeners in a real Lua state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsScene.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "shell/ui/AnimationCurve.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/DragTrigger.h"
#include "shell/ui/NoDrawingRayCast.h"

namespace {

using engine::Ref;
using engine::SceneObject;
using engine::Vector2;
using Framework::ButtonTrigger;
using Framework::ClickTrigger;
using Framework::DragTrigger;
using HostCallback = Framework::trigger::HostCallback;

// A host observer that records its calls (and how many Lua calls came before each).
struct HostSpy {
    // Optional log shared by several spies: each appends its name, so one vector comparison checks
    // the order across listeners. When null, only calls is filled.
    std::vector<std::string>* trace = nullptr;
    std::string name;
    std::vector<engine::ValueList> calls;
    void On(const engine::ValueList& args) {
        calls.push_back(args);
        if (trace) trace->push_back(name);
    }
    // Builds a new delegate on each call, bound to this object's address. Removing or looking up a
    // listener with a second cb() works because delegates with the same binding compare equal; the
    // spy must stay where it is for as long as it is registered.
    HostCallback cb() { return HostCallback::Bind<&HostSpy::On>(this); }
};

// Gives each test a 1280x720 canvas, an event system and a Lua state with the scene and UI
// bindings. Pointer events are sent by hand through es, and time moves only when the test runs
// frames on player, so animation results can be predicted frame by frame.
class TriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time, Screen and Input are static and outlive a test, so they are reset here and again
        // in TearDown. The resolution must match the centre that At assumes.
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 64.0);
        engine::Screen::Reset();
        engine::Screen::SetResolution(1280, 720);
        engine::Input::Reset();
        player.SetTargetFrameRate(64);  // 1/64 s per frame: exact in binary
        auto canvasObject = scene.CreateUIObject("Canvas");
        canvasObject->AddComponent<engine::Canvas>();
        canvasObject->AddComponent<engine::GraphicRaycaster>();
        canvas = canvasObject;
        es = scene.CreateObject("EventSystem")->AddComponent<engine::EventSystem>();
        engine::BindScene(lua);
        engine::ui::BindUI(lua);
        // note() stores one comma-joined string per call in calls. It counts with select('#', ...)
        // because the length of a table would not reliably include nil arguments.
        lua.DoString(R"(
            calls = {}
            function note(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
                               calls[#calls + 1] = table.concat(t, ',') end
        )", "=setup");
        // Frames counted in the tests begin after this one.
        player.RunFrame();
    }
    // Members are destroyed in reverse order, so lua would go before scene. Clearing the scene
    // here lets the triggers, and the Lua functions they hold, go while the Lua state still
    // exists.
    void TearDown() override {
        scene.Clear();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Time::Reset();
    }

    // An image of size at position (from the screen's centre) under parent.
    Ref<SceneObject> MakeImage(const std::string& name, Vector2 size, Vector2 position, Ref<SceneObject> parent = {}) {
        auto o = scene.CreateUIObject(name, parent ? parent : canvas);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(position);
        // The image gives the raycast something to hit; pointer events reach the triggers on this
        // object through it.
        o->AddComponent<engine::Image>();
        return o;
    }
    // Turns an offset from the screen's centre into a screen position, for example {10, 0} into
    // (650, 360). It pairs with the positions MakeImage takes.
    static Vector2 At(Vector2 offset) { return Vector2{640.0f, 360.0f} + offset; }
    engine::Ref<engine::Transform> T(const Ref<SceneObject>& o) { return engine::Ref<engine::Transform>(&o->transform()); }
    engine::script::LuaFunctionRef Fn(const std::string& name) { return lua.GetFunction(name); }
    // Goes through a global because DoString gives no result back here; the value is then read
    // from the stack and popped, which leaves the stack balanced.
    int LuaCalls() {
        lua.DoString("__n = #calls", "=count");
        lua_getglobal(lua.L(), "__n");
        int n = static_cast<int>(lua_tointeger(lua.L(), -1));
        lua_pop(lua.L(), 1);
        return n;
    }
    // Takes a zero-based index, while calls starts at 1. An index past the end reads nil and gives
    // an empty string.
    std::string LuaCall(int i) {
        lua.DoString("__s = calls[" + std::to_string(i + 1) + "]", "=get");
        lua_getglobal(lua.L(), "__s");
        // lua_tostring returns null for nil, which std::string must not be built from. The text is
        // copied before the pop, since Lua guarantees the pointer only while the value is on the
        // stack.
        std::string s = lua_tostring(lua.L(), -1) ? lua_tostring(lua.L(), -1) : "";
        lua_pop(lua.L(), 1);
        return s;
    }

    engine::LogCapture log;
    engine::Scene scene;
    // Built from scene, so scene has to be declared before it.
    engine::Player player{scene};
    engine::script::LuaState lua;
    Ref<SceneObject> canvas;
    Ref<engine::EventSystem> es;
};

// Get is both the lookup and the way to attach: the first call adds the component and later calls
// find it. The three trigger types can sit on one object without being mistaken for each other.
TEST_F(TriggerTest, GetAttachesOnceAndReturnsTheSameTrigger) {
    auto o = MakeImage("Button", {100, 100}, {0, 0});
    auto first = ButtonTrigger::Get(T(o));
    EXPECT_EQ(ButtonTrigger::Get(T(o)).Get(), first.Get());
    EXPECT_EQ(o->GetComponents<ButtonTrigger>().size(), 1u);
    auto click = ClickTrigger::Get(T(o));
    EXPECT_EQ(ClickTrigger::Get(T(o)).Get(), click.Get());
    auto drag = DragTrigger::Get(T(o));
    EXPECT_EQ(DragTrigger::Get(T(o)).Get(), drag.Get());
    // An empty reference raises an error instead of yielding an empty trigger.
    EXPECT_THROW(ButtonTrigger::Get({}), engine::NullReferenceError);
}

TEST_F(TriggerTest, TapScalesUpAndBackThenClicksOnceLuaFirst) {
    auto o = MakeImage("Button", {200, 100}, {0, 0});
    o->AddComponent<engine::Button>();
    // Starting at 2 instead of 1 shows that the animation multiplies the object's own scale. A
    // trigger that wrote the curve value directly would fail, because the samples below are
    // divided by 2.
    o->transform().SetLocalScale({2.0f, 2.0f, 1.0f});
    auto trigger = ButtonTrigger::Get(T(o));
    ASSERT_TRUE(trigger->button);
    EXPECT_EQ(trigger->button->colors().pressedColor, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(trigger->button->colors().disabledColor, (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(trigger->button->colors().fadeDuration, 0.0f);

    std::vector<std::string> trace;
    HostSpy host{&trace, "host"};
    lua.DoString("function onClick(...) note('lua', ...) end", "=f");
    trigger->AddClickListener(Fn("onClick"), {}, std::nullopt);
    trigger->AddClickListener(host.cb(), std::nullopt);
    host.trace = &trace;

    // Press and release both arrive before any frame has run, so the trigger has to remember the
    // release and the click and play the growth to its end first.
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 2.0f) << "nothing moves before the next frame";

    // The press phase's clock starts in the first frame; then 0.1 s of growth.
    std::vector<float> scales;
    // Stays -1 until the first frame after which Lua has recorded a call, so later frames cannot
    // overwrite it.
    int clickFrame = -1;
    for (int frame = 1; frame <= 20; ++frame) {
        player.RunFrame();
        scales.push_back(o->transform().localScale().x / 2.0f);
        if (clickFrame < 0 && LuaCalls() > 0) clickFrame = frame;
    }
    // The expected values in between come from the trigger's own curves, so these checks cover
    // timing and scaling. The fixed points 1.1 and 1.0 are written out below.
    const Framework::AnimationCurve down = ButtonTrigger::ClickDownAnimationCurve;
    const Framework::AnimationCurve up = ButtonTrigger::ClickUpAnimationCurve;
    // scales[i] belongs to frame i + 1. The clock starts at zero in frame 1, so frame k + 1 sees
    // k/64 s: 6/64 = 0.094 is still below 0.1, and 7/64 = 0.109 ends the growth in frame 8.
    EXPECT_FLOAT_EQ(scales[0], 1.0f);                       // frame 1: the clock starts
    for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(scales[k], down.Evaluate(k / 64.0f)) << k;
    EXPECT_FLOAT_EQ(scales[7], 1.1f);                       // frame 8: 0.1 s reached; release clock starts
    // The release clock starts in frame 8, so frame 8 + k sees k/64 s. 3/64 = 0.047 is still below
    // 0.05, and 4/64 = 0.0625 ends the shrink in frame 12.
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(scales[7 + k], up.Evaluate(k / 64.0f)) << k;
    EXPECT_FLOAT_EQ(scales[11], 1.0f);                      // frame 12: 0.05 s reached
    EXPECT_EQ(clickFrame, 12) << "the click comes at the end of the shrink";
    // Eleven steps lie between frames 1 and 12, which is 0.172 s. That is more than 0.1 + 0.05
    // because each phase runs on to the next whole frame.
    EXPECT_GE(11 / 64.0, 0.15) << "at the earliest 0.15 s after the first frame";
    for (std::size_t k = 12; k < scales.size(); ++k) EXPECT_FLOAT_EQ(scales[k], 1.0f);

    ASSERT_EQ(LuaCalls(), 1);
    EXPECT_EQ(LuaCall(0), "lua") << "no event data";
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_TRUE(host.calls[0].empty()) << "no event data";
    EXPECT_FALSE(trigger->isPlaying());
}

TEST_F(TriggerTest, DragOffTheButtonPlaysTheReleaseWithoutAClick) {
    auto o = MakeImage("Button", {200, 100}, {0, 0});
    o->AddComponent<engine::Button>();
    auto trigger = ButtonTrigger::Get(T(o));
    HostSpy host;
    trigger->AddClickListener(host.cb(), std::nullopt);

    es->PointerDown(0, At({0, 0}));
    // The growth is over by the eighth frame, so the two extra frames show that the scale stays up
    // while no release has come.
    player.RunFrames(10);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.1f) << "held at 1.1 while pressed";
    // The image reaches 100 by 50 units from the centre, so this point is well outside it. The
    // pressed trigger still gets the release, but no click follows.
    es->PointerMove(0, At({400, 200}));
    es->PointerUp(0, At({400, 200}));
    player.RunFrames(10);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f) << "the release animation played";
    EXPECT_TRUE(host.calls.empty()) << "no click was reported";
    EXPECT_FALSE(trigger->isPlaying());
}

TEST_F(TriggerTest, PressesDuringAnAnimationAndInteractability) {
    auto o = MakeImage("Button", {200, 100}, {0, 0});
    auto button = o->AddComponent<engine::Button>();
    auto trigger = ButtonTrigger::Get(T(o));
    HostSpy host;
    trigger->AddClickListener(host.cb(), std::nullopt);

    // Not interactable: a tap does nothing.
    button->SetInteractable(false);
    // The whole tap is dropped at the press: with no growth started, the release and the click
    // have nothing to finish.
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    player.RunFrames(20);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);
    EXPECT_TRUE(host.calls.empty());

    // Made non-interactable during the press animation: release and click are still served.
    button->SetInteractable(true);
    es->PointerDown(0, At({0, 0}));
    // The first frame starts the clock and the second is 1/64 s into the growth, so the button is
    // switched off in the middle of the press phase.
    player.RunFrames(2);
    button->SetInteractable(false);
    // Calling the handlers directly leaves out raycasts and routing and tests the trigger's own
    // rule: interactable matters when the press starts, not when it is released.
    trigger->OnPointerUp(*es->GetPointerData(0));
    trigger->OnPointerClick(*es->GetPointerData(0));
    player.RunFrames(20);
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);

    // A press while the release animation runs is ignored.
    button->SetInteractable(true);
    engine::PointerEventData data;
    trigger->OnPointerDown(data);
    trigger->OnPointerUp(data);
    trigger->OnPointerClick(data);
    // The growth ends in the eighth frame and the ninth is 1/64 s into the 0.05 s release, so the
    // next press lands while the shrink is running.
    player.RunFrames(9);  // the press phase ends; the release runs
    trigger->OnPointerDown(data);
    player.RunFrames(20);
    // One click from the previous step and one from this tap.
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f) << "the ignored press left no growth behind";
}

TEST_F(TriggerTest, TheAnimationRunsOnRealTimeWhateverTheTimeScale) {
    auto o = MakeImage("Button", {200, 100}, {0, 0});
    o->AddComponent<engine::Button>();
    auto trigger = ButtonTrigger::Get(T(o));
    HostSpy host;
    trigger->AddClickListener(host.cb(), std::nullopt);
    // With a time scale of 0, scaled time stands still; an animation driven by it would never
    // leave its first value and the click would never come.
    engine::Time::SetTimeScale(0.0f);  // a paused lesson
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    // Twelve frames is exactly when the click of a quick tap falls: one to start the clock, seven
    // for the growth and four for the shrink.
    player.RunFrames(12);
    engine::Time::SetTimeScale(1.0f);
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);
}

TEST_F(TriggerTest, ButtonTriggerWithoutAButtonIgnoresPointers) {
    auto o = MakeImage("Plain", {200, 100}, {0, 0});
    auto trigger = ButtonTrigger::Get(T(o));
    HostSpy host;
    trigger->AddClickListener(host.cb(), std::nullopt);
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    player.RunFrames(20);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);
    // Needs neither a Button nor a frame: the listeners are called within this call, with no
    // animation before them.
    trigger->InvokeClickListener();
    EXPECT_EQ(host.calls.size(), 1u) << "InvokeClickListener raises Click at once";
}

TEST_F(TriggerTest, RegistrationsAreNotDuplicated) {
    auto o = MakeImage("Button", {200, 100}, {0, 0});
    auto trigger = ButtonTrigger::Get(T(o));
    lua.DoString("obj = {name = 'obj'} function obj.click(self, ...) note(self.name, ...) end", "=f");
    auto fn = Fn("obj.click");
    lua_getglobal(lua.L(), "obj");
    // The reference is taken while the table is on top of the stack and keeps it usable after the
    // pop below.
    engine::script::LuaTableRef self(lua.L(), -1);
    lua_pop(lua.L(), 1);
    // A Lua registration is identified by the function together with its self table; the extra
    // arguments do not count. The second call is therefore ignored, while the same function
    // without self is a separate entry, which makes two.
    trigger->AddClickListener(lua.GetFunction("note"), self, engine::ValueList{"first"});
    trigger->AddClickListener(lua.GetFunction("note"), self, engine::ValueList{"second"});
    trigger->AddClickListener(lua.GetFunction("note"), {}, engine::ValueList{"plain"});
    EXPECT_EQ(trigger->luaListenerCount(), 2u);
    HostSpy host;
    // Host listeners are identified by the callback alone, so the call with 2 changes nothing and
    // the stored argument stays 1.
    trigger->AddClickListener(host.cb(), engine::ValueList{1});
    trigger->AddClickListener(host.cb(), engine::ValueList{2});
    EXPECT_EQ(trigger->hostListenerCount(), 1u);
    trigger->InvokeClickListener();
    ASSERT_EQ(LuaCalls(), 2);
    // self is passed first and prints as a table address that differs between runs, so the text up
    // to the first comma is cut off before comparing.
    EXPECT_EQ(LuaCall(0).substr(LuaCall(0).find(',') + 1), "first") << "the first registration and its arguments stay";
    EXPECT_EQ(LuaCall(1), "plain");
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], engine::ValueList{1});

    trigger->RemoveClickListener(lua.GetFunction("note"), self);
    trigger->RemoveClickListener(host.cb());
    EXPECT_EQ(trigger->FindLuaListener(lua.GetFunction("note"), self), -1);
    // Removing the entry with self moves the plain one from index 1 to 0; -1 means not found.
    EXPECT_EQ(trigger->FindLuaListener(lua.GetFunction("note"), {}), 0);
    EXPECT_EQ(trigger->FindHostListener(host.cb()), -1);
}

TEST_F(TriggerTest, ClickTriggerPassesDownUpClickWithTheEventData) {
    auto o = MakeImage("Card", {200, 100}, {0, 0});
    auto trigger = ClickTrigger::Get(T(o));
    std::vector<std::string> trace;
    HostSpy down{&trace, "host down"}, up{&trace, "host up"}, click{&trace, "host click"};
    lua.DoString(R"(
        function onDown(tag, data) note('down', tag, data.pointerId) end
        function onUp(data) note('up', data.position.x) end
        function onClick(data) note('click') end
    )", "=f");
    trigger->AddDownListener(Fn("onDown"), {}, engine::ValueList{"tag"});
    trigger->AddUpListener(Fn("onUp"), {}, std::nullopt);
    trigger->AddClickListener(Fn("onClick"), {}, std::nullopt);
    trigger->AddDownListener(down.cb(), engine::ValueList{7});
    trigger->AddUpListener(up.cb(), std::nullopt);
    trigger->AddClickListener(click.cb(), std::nullopt);

    // Unlike ButtonTrigger, this trigger calls its listeners during the event itself, so no frame
    // is run. Pointer 3 and x = 640 + 10 = 650 are easy to recognise in the recorded data.
    es->PointerDown(3, At({10, 0}));
    es->PointerUp(3, At({10, 0}));
    EXPECT_EQ(trace, (std::vector<std::string>{"host down", "host up", "host click"}));
    ASSERT_EQ(LuaCalls(), 3);
    EXPECT_EQ(LuaCall(0), "down,tag,3");
    EXPECT_EQ(LuaCall(1), "up,650");
    EXPECT_EQ(LuaCall(2), "click");
    ASSERT_EQ(down.calls.size(), 1u);
    ASSERT_EQ(down.calls[0].size(), 2u) << "extra arguments, then the event data";
    EXPECT_EQ(down.calls[0][0], engine::Value(7));
    // Read after the dispatch, which works for the id because it belongs to the pointer and does
    // not change between its events.
    auto data = down.calls[0][1].AsObject().As<engine::PointerEventData>();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->pointerId, 3);
}

TEST_F(TriggerTest, DragTriggerBeginsOnThePressAndEndsOnTheRelease) {
    auto o = MakeImage("Pager", {400, 300}, {0, 0});
    auto trigger = DragTrigger::Get(T(o));
    std::vector<std::string> trace;
    HostSpy begin{&trace, "begin"}, end{&trace, "end"};
    // The event system passes one object per pointer; a listener reads it during the call.
    struct DeltaSpy {
        std::vector<std::string>* trace;
        std::vector<float> deltas;
        void On(const engine::ValueList& args) {
            trace->push_back("drag");
            // The delta is copied here because the next move overwrites the shared object. The
            // event data is always the last argument, after any extra ones.
            deltas.push_back(args.back().AsObject().As<engine::PointerEventData>()->delta.x);
        }
    } drag{&trace, {}};
    trigger->AddBeginListener(begin.cb(), std::nullopt);
    trigger->AddDragListener(HostCallback::Bind<&DeltaSpy::On>(&drag), std::nullopt);
    trigger->AddEndListener(end.cb(), std::nullopt);

    // Begin comes with the press itself, without waiting for movement, so even a tap gives a begin
    // and end pair.
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "end"})) << "a tap: no drag";

    trace.clear();
    es->PointerDown(0, At({0, 0}));
    es->PointerMove(0, At({30, 0}));
    es->PointerMove(0, At({60, 0}));
    es->PointerUp(0, At({60, 0}));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
    // Each delta is measured from the previous event, not from the press: moving to 30 and then to
    // 60 gives 30 twice.
    EXPECT_EQ(drag.deltas, (std::vector<float>{30.0f, 30.0f}));
}

// A host listener that takes itself off the trigger's click list when called.
struct Leaver {
    std::vector<std::string>* trace;
    std::string name;
    Ref<ClickTrigger> trigger;
    bool leave = false;
    void On(const engine::ValueList&) {
        trace->push_back(name);
        // Removal happens inside the dispatch, so the list shrinks while the trigger is still
        // walking it. The fresh cb() matches the registered one because it binds the same object
        // and method.
        if (leave) trigger->RemoveClickListener(cb());
    }
    HostCallback cb() { return HostCallback::Bind<&Leaver::On>(this); }
};

TEST_F(TriggerTest, AListenerThatRemovesItselfShiftsTheWalk) {
    auto o = MakeImage("Card", {200, 100}, {0, 0});
    auto trigger = ClickTrigger::Get(T(o));
    std::vector<std::string> trace;
    Leaver only{&trace, "only", trigger, true};
    trigger->AddClickListener(only.cb(), std::nullopt);
    engine::PointerEventData data;
    // The walk is set for one entry and that entry has already been called, so the emptied list is
    // not read again.
    EXPECT_NO_THROW(trigger->OnPointerClick(data)) << "a list of one ends normally";
    EXPECT_EQ(trace, std::vector<std::string>{"only"});
    EXPECT_TRUE(trigger->hostClickListeners().empty());

    trace.clear();
    Leaver a{&trace, "a", trigger, true}, b{&trace, "b", trigger}, c{&trace, "c", trigger};
    for (Leaver* l : {&a, &b, &c}) trigger->AddClickListener(l->cb(), std::nullopt);
    // The walk keeps its starting count of three. Index 0 calls a, which leaves {b, c}; index 1 is
    // now c; index 2 is past the end and raises the error.
    EXPECT_THROW(trigger->OnPointerClick(data), engine::IndexError) << "the walk stops with an error report";
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"})) << "the entry after the leaver is skipped";

    trace.clear();
    trigger->OnPointerClick(data);
    EXPECT_EQ(trace, (std::vector<std::string>{"b", "c"})) << "the next event is dispatched normally";
}

TEST_F(TriggerTest, AFailingLuaListenerEndsTheDispatchBeforeTheHostList) {
    auto o = MakeImage("Card", {200, 100}, {0, 0});
    auto trigger = ClickTrigger::Get(T(o));
    lua.DoString("function boom() error('lesson bug') end", "=f");
    trigger->AddClickListener(Fn("boom"), {}, std::nullopt);
    HostSpy host;
    trigger->AddClickListener(host.cb(), std::nullopt);
    engine::PointerEventData data;
    // Lua listeners run before host listeners, and an error from one leaves OnPointerClick as an
    // exception, so the host list is not reached.
    EXPECT_THROW(trigger->OnPointerClick(data), std::exception);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(TriggerTest, RaycastsSkipNonTargetsAndAnInvisibleAreaBlocks) {
    auto below = MakeImage("Below", {300, 300}, {0, 0});
    auto belowTrigger = ClickTrigger::Get(T(below));
    HostSpy belowSpy;
    belowTrigger->AddClickListener(belowSpy.cb(), std::nullopt);

    // A decoration above that is not a raycast target lets the tap through.
    auto deco = MakeImage("Deco", {300, 300}, {0, 0});
    // Deco was created after Below under the same parent and covers it fully, so it would take the
    // tap if its flag were still on.
    deco->GetComponent<engine::Image>()->SetRaycastTarget(false);
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    EXPECT_EQ(belowSpy.calls.size(), 1u);

    // An invisible hit area above takes the tap and draws nothing.
    auto area = scene.CreateUIObject("HitArea", canvas);
    // The area reaches 50 units from the centre while Below reaches 150, which leaves a ring where
    // only Below can be hit.
    area->rectTransform()->SetSizeDelta({100, 100});
    area->AddComponent<NoDrawingRayCast>();
    auto areaTrigger = ClickTrigger::Get(T(area));
    HostSpy areaSpy;
    areaTrigger->AddClickListener(areaSpy.cb(), std::nullopt);
    es->PointerDown(0, At({0, 0}));
    es->PointerUp(0, At({0, 0}));
    EXPECT_EQ(areaSpy.calls.size(), 1u);
    EXPECT_EQ(belowSpy.calls.size(), 1u) << "the area blocks what lies below";
    // 120 is outside the area's 50 but inside Below's 150, so the tap must reach Below again.
    es->PointerDown(0, At({120, 0}));
    es->PointerUp(0, At({120, 0}));
    EXPECT_EQ(belowSpy.calls.size(), 2u) << "outside its rectangle the tap goes below";

    const engine::Graphic* areaGraphic = area->GetComponent<NoDrawingRayCast>().Get();
    std::size_t drawn = 0;
    for (const auto& item : canvas->GetComponent<engine::Canvas>()->drawList().items)
        if (item.graphic == areaGraphic) ++drawn;
    EXPECT_EQ(drawn, 0u) << "nothing of it is in the draw list";
    std::size_t areaQuads = 0;
    // The canvas keeps what it draws apart from what it offers to raycasts; the area has to be in
    // the second list exactly once and not in the first.
    for (const auto& built : canvas->GetComponent<engine::Canvas>()->RaycastGraphics())
        if (built.graphic == area->GetComponent<NoDrawingRayCast>().Get()) ++areaQuads;
    EXPECT_EQ(areaQuads, 1u) << "it takes part in raycasts";
    std::vector<engine::UIQuad> quads;
    area->GetComponent<NoDrawingRayCast>()->PopulateMesh(quads, area->rectTransform()->rect());
    EXPECT_TRUE(quads.empty()) << "it draws nothing";
}

}  // namespace
