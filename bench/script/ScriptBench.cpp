// Cost of the binding layer against raw Lua C API code doing the same work, side by side in
// one run. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/script/Class.h"
#include "engine/script/LuaState.h"
#include "shell/lua/EventActionT1.h"
#include "bench/RatioReporter.h"

namespace {

using engine::script::LuaState;

constexpr int kCalls = 1000000;  // Lua-side loop length per iteration

// The bias is read on every call, so Add depends on the object it is called on and a binding has
// to deliver the right one. At 0 it leaves the sum unchanged.
struct Calc {
    double bias = 0.0;
    double Add(double a, double b) { return a + b + bias; }
};

struct Config {
    // One variable for the whole program, read by the raw function and by the bound property. A
    // full loop adds up to 30 * 1,000,000 = 30,000,000.
    static inline int TargetFrameRate = 30;
};

int RawTargetFrameRate(lua_State* L) {
    lua_pushnumber(L, Config::TargetFrameRate);
    return 1;
}

// Loads `loop` as a function taking N and leaves a reference to it.
int LoadLoop(lua_State* L, const char* code) {
    if (luaL_loadstring(L, code) != 0) std::abort();
    // An unprotected call is enough here because the chunk does nothing but return a function. The
    // measured loops run under lua_pcall in RunLoop.
    lua_call(L, 0, 1);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void RunLoop(lua_State* L, int ref, int n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, n);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    // These loops return a sum, which is read as a number so that the result counts as used.
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

// Every method benchmark must leave its object in Bench.calc, so that one text serves them all.
// Each result is the next call's argument: from 0, adding 1 a million times gives 1,000,000.
const char* kMethodLoop = R"(
return function(n)
  local c = Bench.calc
  local s = 0
  for i = 1, n do s = c:Add(s, 1) end
  return s
end)";

// The baseline: a hand-made userdata whose method does no more than fetch the object, check two
// numbers and call Add.
void BM_MethodCall_Raw(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    // Static, so the bare pointer kept in the userdata stays valid for as long as Lua can hold it.
    static Calc calc;
    lua_newtable(L);
    // A full userdata pointing at the object, with __index = { Add = RawAdd }.
    auto** box = static_cast<Calc**>(lua_newuserdata(L, sizeof(Calc*)));
    *box = &calc;
    // Two tables are pushed: first the metatable, then the one that becomes its __index.
    lua_newtable(L);
    lua_newtable(L);
    // A lambda without captures converts to a lua_CFunction, so it is called like any plain C
    // function.
    lua_pushcfunction(L, [](lua_State* l) -> int {
        auto** b = static_cast<Calc**>(lua_touserdata(l, 1));
        if (!b) return luaL_error(l, "bad self");
        const double a = luaL_checknumber(l, 2);
        const double c = luaL_checknumber(l, 3);
        lua_pushnumber(l, (*b)->Add(a, c));
        return 1;
    });
    // From here the stack is folded up from the top: the function goes into the index table, that
    // into the metatable, that onto the userdata, that into the new table as calc, and the table
    // becomes the global Bench. Each step removes one value, so the order cannot change.
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, "calc");
    lua_setglobal(L, "Bench");
    const int loop = LoadLoop(L, kMethodLoop);
    for (auto _ : st) RunLoop(L, loop, kCalls);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_MethodCall_BoundFixed(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    // Registering under Bench.Calc also provides the global table Bench, which the lines below
    // fetch to store the object in.
    engine::script::Class<Calc>(s, "Bench.Calc").Method<&Calc::Add>("Add");
    engine::script::Push(L, std::make_shared<Calc>());
    lua_getglobal(L, "Bench");
    // The object was pushed before the table, but lua_setfield wants the value on top. The insert
    // swaps them, the set takes the object, and the pop removes the table.
    lua_insert(L, -2);
    lua_setfield(L, -2, "calc");
    lua_pop(L, 1);
    const int loop = LoadLoop(L, kMethodLoop);
    for (auto _ : st) RunLoop(L, loop, kCalls);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

// A class with properties too: instance lookups go through the class's __index function.
struct CalcWithProperty : Calc {};

void BM_MethodCall_BoundWithProperties(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    // Add is inherited, so the same C++ function runs as in the fixed case, and any difference in
    // time comes from the added property. The name Bench.Calc can be used again because each
    // benchmark has its own Lua state.
    engine::script::Class<CalcWithProperty>(s, "Bench.Calc")
        .Method<&CalcWithProperty::Add>("Add")
        .Property<&CalcWithProperty::bias>("bias");
    engine::script::Push(L, std::make_shared<CalcWithProperty>());
    lua_getglobal(L, "Bench");
    lua_insert(L, -2);
    lua_setfield(L, -2, "calc");
    lua_pop(L, 1);
    const int loop = LoadLoop(L, kMethodLoop);
    for (auto _ : st) RunLoop(L, loop, kCalls);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_StaticProperty_Raw(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    s.DoString("Raw = { Config = {} }");
    lua_getglobal(L, "Raw");
    lua_getfield(L, -1, "Config");
    // A plain function in a table, called with no arguments. It costs the loop one field lookup
    // and one C call per round.
    lua_pushcfunction(L, &RawTargetFrameRate);
    lua_setfield(L, -2, "get_TargetFrameRate");
    lua_pop(L, 2);
    const int loop = LoadLoop(L, R"(
return function(n)
  local s = 0
  for i = 1, n do s = s + Raw.Config.get_TargetFrameRate() end
  return s
end)");
    for (auto _ : st) RunLoop(L, loop, kCalls);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_StaticProperty_Bound(benchmark::State& st) {
    LuaState s;
    // Binds the static by its address, so the script reads it as a plain field and the loop has no
    // call written in it.
    engine::script::Class<Config>(s, "Core.Config").StaticField<&Config::TargetFrameRate>("TargetFrameRate");
    const int loop = LoadLoop(s.L(), R"(
return function(n)
  local s = 0
  for i = 1, n do s = s + Core.Config.TargetFrameRate end
  return s
end)");
    for (auto _ : st) RunLoop(s.L(), loop, kCalls);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

constexpr int kListeners = 10;
constexpr int kRaises = 100000;  // per iteration

// The 10 must agree with kListeners. Each listener adds the message length: "message" has 7 bytes,
// so one raise adds 70 to count.
const char* kListenerScript = R"(
count = 0
listeners = {}
for i = 1, 10 do listeners[i] = function(msg) count = count + #msg end end
)";

// The least a raise can do while keeping listeners apart: for each one, fetch the function, push
// the text and make a protected call. An error ends the program, so a failing listener cannot pass
// for a fast one.
void BM_Raise_RawPcallLoop(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    s.DoString(kListenerScript);
    int refs[kListeners];
    lua_getglobal(L, "listeners");
    for (int i = 0; i < kListeners; ++i) {
        lua_rawgeti(L, -1, i + 1);
        refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
    const std::string msg = "message";
    for (auto _ : st) {
        for (int r = 0; r < kRaises; ++r) {
            for (int i = 0; i < kListeners; ++i) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
                lua_pushlstring(L, msg.data(), msg.size());
                if (lua_pcall(L, 1, 0, 0) != 0) std::abort();
            }
        }
    }
    // An item is one raise, not one listener call, so the rate covers ten calls per item. The
    // event benchmark counts the same way.
    st.SetItemsProcessed(st.iterations() * kRaises);
}

void BM_Raise_EventActionT1(benchmark::State& st) {
    LuaState s;
    lua_State* L = s.L();
    s.DoString(kListenerScript);
    // Comes after s, so the event and its function references are destroyed before the Lua state
    // closes.
    Framework::EventActionT1<std::string> ev;
    lua_getglobal(L, "listeners");
    for (int i = 0; i < kListeners; ++i) {
        lua_rawgeti(L, -1, i + 1);
        // The function stays on the stack while the reference is made, and the pop after it brings
        // the list back on top for the next index.
        ev.AddListener(engine::script::LuaFunctionRef(L, -1), engine::script::LuaTableRef());
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    const std::string msg = "message";
    for (auto _ : st) {
        for (int r = 0; r < kRaises; ++r) ev.Invoke(msg);
    }
    st.SetItemsProcessed(st.iterations() * kRaises);
}

// Ten iterations on both sides mean 10,000,000 method calls or property reads, or 1,000,000
// raises, per run. Setting up the Lua state comes before the loop and is not timed.
BENCHMARK(BM_MethodCall_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MethodCall_BoundFixed)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MethodCall_BoundWithProperties)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StaticProperty_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StaticProperty_Bound)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Raise_RawPcallLoop)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Raise_EventActionT1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetEcho(false);
    // Both method forms are compared with the same raw benchmark, so their ratios can be set
    // against each other. The strings must match the registered function names.
    return qb_bench::RunWithRatios(
        argc, argv, "Ratios (bound / raw, same run; medians when repeated):",
        {
            {"bound method, Method<&T::M> form", "BM_MethodCall_BoundFixed", "BM_MethodCall_Raw", 1.1},
            {"bound method, <&T::M>, class with properties",
             "BM_MethodCall_BoundWithProperties", "BM_MethodCall_Raw", 1.1},
            {"static property Core.Config.TargetFrameRate", "BM_StaticProperty_Bound", "BM_StaticProperty_Raw", 1.5},
            {"EventActionT1.Invoke, 10 Lua listeners", "BM_Raise_EventActionT1", "BM_Raise_RawPcallLoop", 1.5},
        });
}
