// The cost of a pointer trigger's dispatch to a Lua listener, against the plainest way to do
// the same work: calling the same Lua function with the same arguments through its reference.
// The trigger adds the walk of its lists, the positional checks, and the event data turned
// into a shared object for the listener. The figure to read: the ratio ClickTriggerDispatch /
// DirectLuaCall (median of repetitions).
//
// A second pair shows what idle buttons cost each frame: a frame loop over 500 objects with an
// idle ButtonTrigger each, against 500 objects with an empty component.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Button.h"
#include "engine/ui/PointerEventData.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/ClickTrigger.h"

namespace {

constexpr const char* kListener = R"(
    count = 0
    function onClick(tag, data) count = count + 1 end
)";

void BM_ClickTriggerDispatch(benchmark::State& state) {
    engine::Scene scene;
    engine::script::LuaState lua;
    lua.DoString(kListener, "=bench");
    auto o = scene.CreateUIObject("Card");
    auto trigger = o->AddComponent<Framework::ClickTrigger>();
    trigger->AddClickListener(lua.GetFunction("onClick"), {}, engine::ValueList{"tag"});
    auto data = std::make_shared<engine::PointerEventData>();
    for (auto _ : state) trigger->OnPointerClick(*data);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClickTriggerDispatch);

void BM_DirectLuaCall(benchmark::State& state) {
    engine::script::LuaState lua;
    lua.DoString(kListener, "=bench");
    auto fn = lua.GetFunction("onClick");
    auto data = std::make_shared<engine::PointerEventData>();
    const engine::ValueList args{"tag"};
    for (auto _ : state) fn.Call(engine::script::Spread{args}, data);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectLuaCall);

constexpr int kButtons = 500;

class Empty : public engine::Component {
public:
    void Update() override {}
};

template <bool Trigger>
void BM_IdleButtonsFrame(benchmark::State& state) {
    engine::Time::Reset();
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    engine::Scene scene;
    engine::Player player(scene);
    for (int i = 0; i < kButtons; ++i) {
        auto o = scene.CreateUIObject("Button");
        o->AddComponent<engine::Button>();
        if constexpr (Trigger) o->AddComponent<Framework::ButtonTrigger>();
        else o->AddComponent<Empty>();
    }
    player.RunFrame();
    for (auto _ : state) player.RunFrame();
    state.SetItemsProcessed(state.iterations() * kButtons);
    scene.Clear();
    engine::Time::Reset();
}
BENCHMARK(BM_IdleButtonsFrame<true>)->Name("BM_IdleButtonsFrame/ButtonTrigger");
BENCHMARK(BM_IdleButtonsFrame<false>)->Name("BM_IdleButtonsFrame/EmptyComponent");

}  // namespace

BENCHMARK_MAIN();
