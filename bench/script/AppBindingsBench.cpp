// The binding layer on the registrations the app really uses (host::BindAllScriptClasses),
// each side by side with a raw lua_CFunction doing the same work, in one run:
//   bound call:    res:IsUnuse() (TovikResource, inherited from Countable) and
//                  paths:ContainsBundleName(name) (ResPathData: a text argument)
//   property:      res.isDone (instance) and Core.Config.TargetFrameRate (static)
//   raise:         a handle's completeEvent (EventActionT1<TovikResource::Ptr>) and a message
//                  list (EventActionT1<std::string>), 10 Lua listeners each, against a loop of
//                  lua_pcall over the same functions with the same argument.
// The ratios (bound / raw) are printed at the end from the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ScriptBindings.h"
#include "engine/log/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/Stack.h"
#include "shell/lua/EventActionT1.h"
#include "shell/res/ResPathData.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Config.h"
#include "bench/RatioReporter.h"

namespace {

using engine::script::LuaState;
using Framework::ResPathData;
using Framework::TovikResource;

// Lua is entered once per iteration, so the cost of that one protected call is spread over a
// million measured operations.
constexpr int kCalls = 1000000;   // Lua-side loop length per iteration
// Has to agree with the 10 written in kListenerScript. A larger number here would fetch nil for
// the extra listeners, and calling nil fails.
constexpr int kListeners = 10;
// With ten listeners this makes 1,000,000 listener calls per iteration, the same count as in the
// call and property loops.
constexpr int kRaises = 100000;   // raises per iteration
constexpr int kRepetitions = 9;

// Runs the chunk once and keeps the function it returns in the registry, which protects it from
// Lua's collector. The caller gets the integer key that RunLoop needs. The key is not released;
// the entry lasts as long as the Lua state. Code that does not compile or run ends the program,
// since no ratio could be formed.
int LoadLoop(lua_State* L, const char* code) {
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Calls the stored function with n and takes one result, leaving the stack as it was, so it can be
// repeated any number of times. The result is read only to keep it in use; whether it is true or
// false does not matter.
void RunLoop(lua_State* L, int ref, int n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, n);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    // The static property loop returns a number, and Lua counts every number as true, even 0, so
    // this works for both kinds of loop.
    benchmark::DoNotOptimize(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

// A state with every class the app registers, and the objects the loops use as globals.
struct AppState {
    LuaState lua;
    std::shared_ptr<TovikResource> res = std::make_shared<TovikResource>("Assets/bench.png", Framework::ResStorageType::Local,
                                                                         Framework::ResLoadType::Asynchronize, false);
    std::shared_ptr<ResPathData> paths = std::make_shared<ResPathData>();
    AppState() {
        host::BindAllScriptClasses(lua);
        // Adds the bundle name that kContainsLoop asks for, so the call measures a search for a
        // name that was registered.
        paths->AddBundleName("Assets/bench.png", "bench.ab");
        lua_State* L = lua.L();
        engine::script::Stack<std::shared_ptr<TovikResource>>::Push(L, res);
        lua_setglobal(L, "res");
        engine::script::Stack<std::shared_ptr<ResPathData>>::Push(L, paths);
        lua_setglobal(L, "paths");
    }
};

// Raw: a full userdata pointing at the object, with a metatable of its own.
template <class T>
void PushRaw(lua_State* L, T* object, const char* name, lua_CFunction method, lua_CFunction index) {
    // The userdata holds just a pointer and has no __gc, so it does not own the object. The caller
    // must keep the object alive while Lua can reach it; here AppState does.
    auto** box = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
    *box = object;
    lua_newtable(L);
    // With an index function, each member access calls it, and name and method are not read, so
    // both may be null. Without one, __index is a table holding the single method, and Lua finds
    // it with no C call.
    if (index) {
        lua_pushcfunction(L, index);
    } else {
        lua_newtable(L);
        lua_pushcfunction(L, method);
        lua_setfield(L, -2, name);
    }
    // The function or table on top goes into the metatable below it, and the next call takes the
    // metatable off. Only the userdata is left for the caller to store.
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
}

// Reads argument 1 as the pointer box that PushRaw makes. A value that is not userdata gives null
// and raises a Lua error, which does not return. The type of a userdata is not checked, so these
// functions may only be called on objects pushed by PushRaw with the same T.
template <class T>
T* RawSelf(lua_State* L) {
    auto** b = static_cast<T**>(lua_touserdata(L, 1));
    if (!b) luaL_error(L, "bad self");
    return *b;
}

int RawIsUnuse(lua_State* L) {
    lua_pushboolean(L, RawSelf<TovikResource>(L)->IsUnuse());
    return 1;
}
int RawContainsBundleName(lua_State* L) {
    ResPathData* self = RawSelf<ResPathData>(L);
    size_t n = 0;
    // Raises a Lua error if the argument is neither a string nor a number. The length is taken
    // along, so the text is copied without searching for its end.
    const char* s = luaL_checklstring(L, 2, &n);
    lua_pushboolean(L, self->ContainsBundleName(std::string(s, n)));
    return 1;
}
// Lua calls this with the userdata and the key for each r.isDone, because a userdata has no fields
// of its own. The key is compared as text, and any other key raises an error.
int RawIsDoneIndex(lua_State* L) {
    TovikResource* self = RawSelf<TovikResource>(L);
    const char* k = lua_tostring(L, 2);
    if (k && std::strcmp(k, "isDone") == 0) {
        lua_pushboolean(L, self->isDone);
        return 1;
    }
    return luaL_error(L, "no member");
}
int RawTargetFrameRate(lua_State* L) {
    lua_pushnumber(L, Core::Config::TargetFrameRate);
    return 1;
}

// The global is copied to a local before the loop, so the million rounds time the method call and
// not the global lookup. It is read afresh on each run, so a benchmark must put its object in
// place before RunLoop.
const char* kIsUnuseLoop = R"(
return function(n)
  local r, b = res, false
  for i = 1, n do b = r:IsUnuse() end
  return b
end)";
const char* kContainsLoop = R"(
return function(n)
  local p, b = paths, false
  for i = 1, n do b = p:ContainsBundleName("bench.ab") end
  return b
end)";
const char* kIsDoneLoop = R"(
return function(n)
  local r, b = res, false
  for i = 1, n do b = r.isDone end
  return b
end)";

// Replaces the global res with the raw userdata, so the same Lua text as in the bound case runs
// against the hand-written function. The pointer stays valid because s.res holds the object for
// the whole benchmark.
void BM_Call_IsUnuse_Raw(benchmark::State& st) {
    AppState s;
    PushRaw(s.lua.L(), s.res.get(), "IsUnuse", &RawIsUnuse, nullptr);
    lua_setglobal(s.lua.L(), "res");
    const int loop = LoadLoop(s.lua.L(), kIsUnuseLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
void BM_Call_IsUnuse_Bound(benchmark::State& st) {
    AppState s;
    const int loop = LoadLoop(s.lua.L(), kIsUnuseLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
void BM_Call_ContainsBundleName_Raw(benchmark::State& st) {
    AppState s;
    PushRaw(s.lua.L(), s.paths.get(), "ContainsBundleName", &RawContainsBundleName, nullptr);
    lua_setglobal(s.lua.L(), "paths");
    const int loop = LoadLoop(s.lua.L(), kContainsLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
void BM_Call_ContainsBundleName_Bound(benchmark::State& st) {
    AppState s;
    const int loop = LoadLoop(s.lua.L(), kContainsLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
void BM_Property_IsDone_Raw(benchmark::State& st) {
    AppState s;
    // The method name and function are null here since the index function answers every access.
    PushRaw(s.lua.L(), s.res.get(), nullptr, nullptr, &RawIsDoneIndex);
    lua_setglobal(s.lua.L(), "res");
    const int loop = LoadLoop(s.lua.L(), kIsDoneLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
void BM_Property_IsDone_Bound(benchmark::State& st) {
    AppState s;
    const int loop = LoadLoop(s.lua.L(), kIsDoneLoop);
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}
// Builds Raw.Config.get_TargetFrameRate, so that the loop walks a global and two fields, just like
// Core.Config.TargetFrameRate in the bound case. What differs is a direct C call against a
// property read.
void BM_StaticProperty_TargetFrameRate_Raw(benchmark::State& st) {
    AppState s;
    lua_State* L = s.lua.L();
    s.lua.DoString("Raw = { Config = {} }");
    lua_getglobal(L, "Raw");
    lua_getfield(L, -1, "Config");
    lua_pushcfunction(L, &RawTargetFrameRate);
    lua_setfield(L, -2, "get_TargetFrameRate");
    // Takes Raw and Config off the stack; the function itself was already taken by lua_setfield.
    lua_pop(L, 2);
    const int loop = LoadLoop(L, R"(
return function(n)
  local s = 0
  for i = 1, n do s = s + Raw.Config.get_TargetFrameRate() end
  return s
end)");
    for (auto _ : st) RunLoop(L, loop, kCalls);
}
void BM_StaticProperty_TargetFrameRate_Bound(benchmark::State& st) {
    AppState s;
    const int loop = LoadLoop(s.lua.L(), R"(
return function(n)
  local s = 0
  for i = 1, n do s = s + Core.Config.TargetFrameRate end
  return s
end)");
    for (auto _ : st) RunLoop(s.lua.L(), loop, kCalls);
}

// Each listener counts only when its argument is neither nil nor false, so it really looks at what
// it was given. The work is kept tiny to let the cost of the raise dominate.
const char* kListenerScript = R"(
count = 0
listeners = {}
for i = 1, 10 do listeners[i] = function(arg) if arg then count = count + 1 end end end
)";

// The raw side: lua_pcall of each listener with the argument pushed from a registry slot
// (the resource) or as a string (the message).
void RawRaise(benchmark::State& st, bool text) {
    AppState s;
    lua_State* L = s.lua.L();
    s.lua.DoString(kListenerScript);
    int refs[kListeners];
    lua_getglobal(L, "listeners");
    for (int i = 0; i < kListeners; ++i) {
        // Lua's list starts at 1, hence i + 1. luaL_ref takes the function off again, so the list
        // is back on top for the next round.
        lua_rawgeti(L, -1, i + 1);
        refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "res");
    // The bound object is fetched once and kept by reference. The raw side therefore passes a Lua
    // value that already exists and never converts a C++ pointer in the timed loop.
    const int resRef = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::string msg = "3${\"type\":\"bench\"}";
    for (auto _ : st) {
        for (int r = 0; r < kRaises; ++r) {
            for (int i = 0; i < kListeners; ++i) {
                // The function has to be pushed again for every call, because lua_pcall removes it
                // together with its argument. Each listener gets its own protected call.
                lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
                if (text) lua_pushlstring(L, msg.data(), msg.size());
                else lua_rawgeti(L, LUA_REGISTRYINDEX, resRef);
                if (lua_pcall(L, 1, 0, 0) != 0) std::abort();
            }
        }
    }
}

// Registers the same ten listeners that RawRaise calls. Each function is on top of the stack while
// its reference is made and is popped afterwards, and the final pop removes the list. The
// default-made LuaTableRef means that no table is given along with the function.
template <class E>
void AddListeners(AppState& s, E& ev) {
    lua_State* L = s.lua.L();
    s.lua.DoString(kListenerScript);
    lua_getglobal(L, "listeners");
    for (int i = 0; i < kListeners; ++i) {
        lua_rawgeti(L, -1, i + 1);
        ev.AddListener(engine::script::LuaFunctionRef(L, -1), engine::script::LuaTableRef());
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void BM_Raise_Resource_Raw(benchmark::State& st) { RawRaise(st, false); }
void BM_Raise_Resource_EventActionT1(benchmark::State& st) {
    AppState s;
    // A reference to the handle's own event, so the listeners are added to the very object that is
    // raised and passed as the argument.
    TovikResource::CompleteEvent& ev = *s.res->completeEvent;
    AddListeners(s, ev);
    for (auto _ : st)
        for (int r = 0; r < kRaises; ++r) ev.Invoke(s.res);
}
void BM_Raise_Message_Raw(benchmark::State& st) { RawRaise(st, true); }
void BM_Raise_Message_EventActionT1(benchmark::State& st) {
    AppState s;
    // Declared after s, so it is destroyed first and its references to Lua functions go while the
    // Lua state still exists.
    Framework::EventActionT1<std::string> ev;
    AddListeners(s, ev);
    // Must stay the same text as in RawRaise, or the two sides would push strings of different
    // length.
    const std::string msg = "3${\"type\":\"bench\"}";
    for (auto _ : st)
        for (int r = 0; r < kRaises; ++r) ev.Invoke(msg);
}

// Fixed counts give both sides equal work: 5 iterations of 1,000,000 calls in each of 9
// repetitions. Every repetition runs the benchmark function again with a new AppState, and only
// the aggregates are reported.
#define QB_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
QB_BENCH(BM_Call_IsUnuse_Raw);
QB_BENCH(BM_Call_IsUnuse_Bound);
QB_BENCH(BM_Call_ContainsBundleName_Raw);
QB_BENCH(BM_Call_ContainsBundleName_Bound);
QB_BENCH(BM_Property_IsDone_Raw);
QB_BENCH(BM_Property_IsDone_Bound);
QB_BENCH(BM_StaticProperty_TargetFrameRate_Raw);
QB_BENCH(BM_StaticProperty_TargetFrameRate_Bound);
QB_BENCH(BM_Raise_Resource_Raw);
QB_BENCH(BM_Raise_Resource_EventActionT1);
QB_BENCH(BM_Raise_Message_Raw);
QB_BENCH(BM_Raise_Message_EventActionT1);

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetEcho(false);
    // Raw and bound repetitions interleaved, so that a change of machine load hits both sides.
    const std::string heading = "Ratios on the app's registrations (bound / raw lua_CFunction, medians of " +
                                std::to_string(kRepetitions) + ", same run):";
    // The bound benchmark comes first in each entry and the raw one second, as the heading says.
    // The names must match the functions registered with QB_BENCH.
    return qb_bench::RunWithRatios(
        argc, argv, heading,
        {
            {"bound call  res:IsUnuse()", "BM_Call_IsUnuse_Bound", "BM_Call_IsUnuse_Raw", 1.1},
            {"bound call  paths:ContainsBundleName(name)",
             "BM_Call_ContainsBundleName_Bound", "BM_Call_ContainsBundleName_Raw", 1.1},
            {"property    res.isDone", "BM_Property_IsDone_Bound", "BM_Property_IsDone_Raw", 1.2},
            {"property    Core.Config.TargetFrameRate",
             "BM_StaticProperty_TargetFrameRate_Bound", "BM_StaticProperty_TargetFrameRate_Raw", 1.5},
            {"raise       completeEvent, 10 Lua listeners",
             "BM_Raise_Resource_EventActionT1", "BM_Raise_Resource_Raw", 1.5},
            {"raise       EventActionT1<string>, 10 Lua listeners",
             "BM_Raise_Message_EventActionT1", "BM_Raise_Message_Raw", 1.5},
        }, true);
}
