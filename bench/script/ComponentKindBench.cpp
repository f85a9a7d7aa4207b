// Finding a component by kind from a script, on the app's registrations, side by side with a
// raw lua_CFunction that finds the same component by its C++ type and pushes it the same way:
//   by class   go:GetComponent(Framework.ButtonTrigger)   (the class table's kind)
//   by name    go:GetComponent("ButtonTrigger")
//   add        Framework.SceneObjectUtil.AddComponent(go, Framework.ButtonTrigger) (it is there)
// The object carries five components with the trigger fourth. Ratios (ours / raw) come from
// the medians of the repetitions of one run.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ScriptBindings.h"
#include "bench/RatioReporter.h"
#include "engine/audio/AudioSource.h"
#include "engine/log/Log.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/NoDrawingRayCast.h"

namespace {

constexpr int kCalls = 200000;  // Lua-side loop length per iteration
constexpr int kRepetitions = 9;

engine::SceneObject* g_object = nullptr;

int RawGet(lua_State* L) {
    engine::script::Stack<engine::Ref<engine::Component>>::Push(
        L, engine::Ref<engine::Component>(g_object->GetComponent<Framework::ButtonTrigger>()));
    return 1;
}

struct State {
    engine::Scene scene;
    engine::script::LuaState lua;
    int loop = LUA_NOREF;
    explicit State(const char* body) {
        host::BindAllScriptClasses(lua);
        auto go = scene.CreateUIObject("Card");
        go->AddComponent<engine::SpriteRenderer>();
        go->AddComponent<engine::AudioSource>();
        go->AddComponent<NoDrawingRayCast>();
        go->AddComponent<Framework::ButtonTrigger>();
        go->AddComponent<Framework::ClickTrigger>();
        g_object = go.Get();
        lua_State* L = lua.L();
        engine::script::Stack<engine::Ref<engine::SceneObject>>::Push(L, go);
        lua_setglobal(L, "go");
        lua_pushcfunction(L, &RawGet);
        lua_setglobal(L, "rawGet");
        const std::string code = std::string("return function(n) local found for i = 1, n do found = ") + body +
                                 " end return found ~= nil end";
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        loop = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    void Run() {
        lua_State* L = lua.L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_pushnumber(L, kCalls);
        if (lua_pcall(L, 1, 1, 0) != 0 || !lua_toboolean(L, -1)) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        lua_pop(L, 1);
    }
};

void Loop(benchmark::State& st, const char* body) {
    State s(body);
    for (auto _ : st) s.Run();
}
void BM_GetComponent_Raw(benchmark::State& st) { Loop(st, "rawGet(go)"); }
void BM_GetComponent_ByClass(benchmark::State& st) { Loop(st, "go:GetComponent(Framework.ButtonTrigger)"); }
void BM_GetComponent_ByName(benchmark::State& st) { Loop(st, "go:GetComponent('ButtonTrigger')"); }
void BM_AddComponent_Present(benchmark::State& st) {
    Loop(st, "Framework.SceneObjectUtil.AddComponent(go, Framework.ButtonTrigger)");
}

#define QB_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
QB_BENCH(BM_GetComponent_Raw);
QB_BENCH(BM_GetComponent_ByClass);
QB_BENCH(BM_GetComponent_ByName);
QB_BENCH(BM_AddComponent_Present);

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetEcho(false);
    const std::string heading = "Ratios (ours / raw lua_CFunction by C++ type, medians of " +
                                std::to_string(kRepetitions) + ", same run):";
    return qb_bench::RunWithRatios(
        argc, argv, heading,
        {
            {"go:GetComponent(Framework.ButtonTrigger)", "BM_GetComponent_ByClass", "BM_GetComponent_Raw", 1.5},
            {"go:GetComponent('ButtonTrigger')", "BM_GetComponent_ByName", "BM_GetComponent_Raw", 1.5},
            {"SceneObjectUtil.AddComponent(go, class), present", "BM_AddComponent_Present", "BM_GetComponent_Raw", 1.5},
        }, true);
}
